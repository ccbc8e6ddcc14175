/*
 * Builds the integrity check's result: four lists of compared items plus a summary, serialised as
 * {"summary": ..., "compare": ...}. Each add_* call appends one item and, when its conclusion is
 * false, raises that list's difference counter at once. write_summary then counts the distinct
 * non-empty names of each role across all four lists, so it gives complete counts only after the
 * last add. Each CompareItem normalises its three names when it is built, so the counts and the
 * file both use the normalised names.
 */
#include <set>

#include "vorn/migration_audit/check/migration_soundness_audit.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace vorn::migration_soundness_audit {

using runtime::Json;

CompareItem::CompareItem(const std::string& ori_pkg_name, const std::string& check_upgrade_pkg_name,
                         const std::string& system_upgrade_pkg_name, bool conclusion_)
    : original(utils::remove_rpm_after_package_name(ori_pkg_name)),
      check_upgrade(utils::remove_rpm_after_package_name(check_upgrade_pkg_name)),
      system_upgrade(utils::remove_rpm_after_package_name(system_upgrade_pkg_name)),
      conclusion(conclusion_) {}

Json CompareItem::to_json() const {
    Json item;
    item["original"] = original;
    item["check_upgrade"] = check_upgrade;
    item["system_upgrade"] = system_upgrade;
    item["conclusion"] = conclusion;
    return item;
}

namespace {
// An empty list is written as [], so every key of "compare" is always an array.
Json items_json(const std::vector<CompareItem>& items) {
    Json list = Json::array();
    for (const auto& item : items) list.push_back(item.to_json());
    return list;
}
}  // namespace

Json Compare::to_json() const {
    Json object;
    object["reserved"] = items_json(reserved);
    object["upgrade"] = items_json(upgrade);
    object["delete"] = items_json(delete_);
    object["extra"] = items_json(extra);
    return object;
}

Json Summary::to_json() const {
    Json object;
    object["reserved_diff_num"] = reserved_diff_num;
    object["upgrade_diff_num"] = upgrade_diff_num;
    object["delete_diff_num"] = delete_diff_num;
    object["extra_diff_num"] = extra_diff_num;
    object["ori_pkg_num"] = ori_pkg_num;
    object["check_upgrade_pkg_num"] = check_upgrade_pkg_num;
    object["system_upgrade_pkg_num"] = system_upgrade_pkg_num;
    object["job_id"] = job_id;
    return object;
}

Json IntegrityCheckResult::to_json() const {
    Json object;
    object["summary"] = summary.to_json();
    object["compare"] = compare.to_json();
    return object;
}

// A reserved item carries only the source name, so it adds to ori_pkg_num and never to the planned
// or installed counts.
void IntegrityCheckResult::add_reserved_item(const std::string& ori_pkg_name, bool conclusion) {
    compare.reserved.emplace_back(ori_pkg_name, "", "", conclusion);
    if (!conclusion) ++summary.reserved_diff_num;
}

void IntegrityCheckResult::add_upgrade_item(const std::string& ori, const std::string& check,
                                            const std::string& system, bool conclusion) {
    compare.upgrade.emplace_back(ori, check, system, conclusion);
    if (!conclusion) ++summary.upgrade_diff_num;
}

void IntegrityCheckResult::add_delete_item(const std::string& ori, const std::string& check,
                                           const std::string& system, bool conclusion) {
    compare.delete_.emplace_back(ori, check, system, conclusion);
    if (!conclusion) ++summary.delete_diff_num;
}

void IntegrityCheckResult::add_extra_item(const std::string& ori, const std::string& check,
                                          const std::string& system, bool conclusion) {
    compare.extra.emplace_back(ori, check, system, conclusion);
    if (!conclusion) ++summary.extra_diff_num;
}

// The sets remove repeats across lists. A source that appears in both a delete item and an upgrade
// item counts once in ori_pkg_num, and empty names never count.
void IntegrityCheckResult::write_summary(const std::string& job_id) {
    summary.job_id = job_id;
    std::set<std::string> originals, planned, installed;
    for (const auto* list :
         {&compare.reserved, &compare.extra, &compare.delete_, &compare.upgrade}) {
        for (const auto& item : *list) {
            if (!item.original.empty()) originals.insert(item.original);
            if (!item.check_upgrade.empty()) planned.insert(item.check_upgrade);
            if (!item.system_upgrade.empty()) installed.insert(item.system_upgrade);
        }
    }
    summary.ori_pkg_num = static_cast<long>(originals.size());
    summary.check_upgrade_pkg_num = static_cast<long>(planned.size());
    summary.system_upgrade_pkg_num = static_cast<long>(installed.size());
}

}  // namespace vorn::migration_soundness_audit
