/*
 * Compares the package plan stored in an upgrade check's JSON result with the packages rpm reports
 * as installed now, and writes the comparison to a JSON file for the job. run() works in a fixed
 * order: it loads the plan and the installed list, classifies reserved, upgraded, extra-installed
 * and deleted packages, sweeps up whatever is left, and saves. Each classifying step records which
 * names it has handled, on the plan side through mark_original and on the installed side through
 * mark_system. The final sweep relies on those marks to pair only the unclaimed names, matching
 * them by short name. Every finding goes into integrity_check_result, whose summary counts are
 * computed just before the file is written.
 */
#include "vorn/migration_audit/check/migration_soundness_audit.hpp"

#include <filesystem>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/component/command/run_failure.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/migration_audit/tool/utils/json_errors.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"
#include "vorn/runtime/uuid.hpp"

namespace vorn::migration_soundness_audit {

namespace fs = std::filesystem;
using logs::LOG;
using runtime::Json;

// Splits on every "-" and drops the last two parts, so hyphens inside the package part stay:
// python3-libs-3.6.8-1.el8.x86_64 splits into four parts and gives python3-libs. Any name of two
// parts or fewer gives "".
std::string short_name(const std::string& full_name) {
    auto parts = runtime::split(full_name, "-");
    if (parts.size() < 3) return {};
    parts.resize(parts.size() - 2);
    return runtime::join(parts, "-");
}

MigrationSoundnessAudit::MigrationSoundnessAudit(std::string check_result_path_)
    : check_result_path(std::move(check_result_path_)) {}

// The order matters. _check_unprocessed_pkg skips every name the four earlier steps marked, so it
// must come after them. _save_result must come last because its summary counts every list filled
// before it.
void MigrationSoundnessAudit::run() {
    _init_parameter();
    _check_reserved_pkg();
    _check_upgrade_pkg();
    _check_extract_pkg();
    _check_delete_pkg();
    _check_unprocessed_pkg();
    _save_result();
    LOG.info("check finished!");
}

void MigrationSoundnessAudit::_init_parameter() {
    // The check result may come from another machine or an older run: a value of another
    // type or a missing key is reported against the file.
    utils::read_json_content(check_result_path, [this] { _init_ori_and_check_result(); });
    // This runs only after the plan has loaded without throwing, so a bad check result stops the
    // audit before rpm is queried.
    _init_upgrade_result();
}

// Returns the entries in file order, unstripped, and an empty list when the key is absent. Every
// entry is read as a string.
std::vector<std::string> MigrationSoundnessAudit::list_of(const std::string& key) const {
    std::vector<std::string> entries;
    if (!check_result.contains(key)) return entries;
    for (const auto& entry : check_result.at(key)) entries.push_back(entry.get<std::string>());
    return entries;
}

// Fills the plan side: original_system_package_map maps short name to full name, and a later name
// with the same short name overwrites an earlier one. The vector original keeps every name,
// duplicates included, for the final sweep.
void MigrationSoundnessAudit::_init_ori_and_check_result() {
    check_result = utils::load_json_file(check_result_path);
    if (!check_result.is_object()) throw runtime::TypeError("check result is not a JSON object");
    job_id.clear();
    const bool has_job_id =
        check_result.contains("summary") && check_result.at("summary").contains("job_id");
    if (has_job_id) job_id = check_result.at("summary").at("job_id").get<std::string>();
    // The identifier becomes a directory name of the output tree.
    if (!job_id.empty() && !runtime::is_uuid_text(job_id)) {
        throw BaseCustomException("job_id " + runtime::repr(job_id) +
                                  " of the check result is not a UUID");
    }
    for (const char* key :
         {"src_reserve_pkg", "src_pre_delete_pkg", "src_post_delete_pkg", "src_swap_pkg"}) {
        for (const auto& entry : list_of(key)) {
            const std::string name = runtime::strip(entry);
            original_system_package_map[short_name(name)] = name;
            original.push_back(name);
        }
    }
    if (check_result.contains("src_to_dest_pkg")) {
        for (const auto& entry : check_result.at("src_to_dest_pkg")) {
            const std::string source = entry.value("src_pkg", std::string());
            if (source.empty()) continue;
            const auto destinations = entry.value("dest_pkg", Json::array());
            // The source is pushed once per planned destination. A source with two destinations
            // appears twice in original, and one with an empty dest_pkg is not added here.
            for (std::size_t i = 0; i < destinations.size(); ++i) {
                original_system_package_map[short_name(source)] = source;
                original.push_back(source);
            }
        }
    }
    // Trimmed like the other lists, so a padded name is not taken for a removed one.
    std::unordered_set<std::string> listed;
    // Pre-delete names come before post-delete names. A name listed in both, or twice, is kept
    // only at its first place.
    for (const char* key : {"src_pre_delete_pkg", "src_post_delete_pkg"}) {
        for (const auto& entry : list_of(key)) {
            std::string name = runtime::strip(entry);
            if (listed.insert(name).second) delete_packages.push_back(std::move(name));
        }
    }
    // The identifier names the result's folder and file; without it the result would be
    // "integrity_check_result-.json", which no run can be told by. A plan whose lists are
    // wrong is reported for those first.
    if (job_id.empty()) {
        throw BaseCustomException(check_result_path +
                                  ": expected the key \"summary.job_id\" with the identifier of "
                                  "the upgrade check, which names the result file; found " +
                                  (has_job_id ? "an empty text" : "none"));
    }
}

void MigrationSoundnessAudit::_init_upgrade_result() {
    // rpm's complaint goes into the error: the integrity check writes no log file.
    const auto query =
        command::Command::run_single_cmd_status({"rpm", "-qa"}, {.show_error = false});
    // Without the installed packages every planned upgrade would read as missing and every
    // deletion as done: no comparison is better than that one.
    if (query.returncode != 0) {
        throw BaseCustomException(
            "the installed packages cannot be listed (the rpm database may be damaged): rpm -qa " +
            command::failure_text(query));
    }
    // installed_ holds each full name for exact lookups, while system_upgrade_package_map keeps
    // only the last full name seen for each short name. For example, of two installed versions of
    // one package, only the later line stays in the map, although both stay in system_upgrade.
    for (const auto& word : runtime::split(query.out)) {
        const std::string name = utils::remove_rpm_after_package_name(runtime::strip(word));
        if (name.empty()) continue;
        system_upgrade_package_map[short_name(name)] = name;
        system_upgrade.push_back(name);
        installed_.insert(name);
    }
}

// The vector keeps the order and any repeats of marked names; the set answers the membership tests
// of the final sweep.
void MigrationSoundnessAudit::mark_original(const std::string& name) {
    processed_original.push_back(name);
    processed_original_set_.insert(name);
}

void MigrationSoundnessAudit::mark_system(const std::string& name) {
    processed_system_upgrade.push_back(name);
    processed_system_set_.insert(name);
}

void MigrationSoundnessAudit::_check_reserved_pkg() {
    LOG.info("check reserved packages ...");
    // A reserved package must still be installed under exactly the same full name. It is marked on
    // both sides so the sweep does not report it again.
    for (const auto& source : list_of("src_reserve_pkg")) {
        mark_original(source);
        mark_system(source);
        integrity_check_result.add_reserved_item(source, installed(source));
    }
}

void MigrationSoundnessAudit::_check_upgrade_pkg() {
    LOG.info("check upgrade packages ...");
    if (!check_result.contains("src_to_dest_pkg")) return;
    const auto pre_delete_list = list_of("src_pre_delete_pkg");
    const std::unordered_set<std::string> pre_delete(pre_delete_list.begin(),
                                                     pre_delete_list.end());
    for (const auto& entry : check_result.at("src_to_dest_pkg")) {
        if (!entry.is_object()) throw runtime::TypeError("src_to_dest_pkg entry is not an object");
        const std::string source = entry.value("src_pkg", std::string());
        if (source.empty()) continue;
        mark_original(source);
        // A source that is also pre-deleted is marked as handled, but its destinations are not
        // compared here; _check_delete_pkg judges it instead.
        if (pre_delete.count(source)) continue;
        for (const auto& destination : entry.value("dest_pkg", Json::array())) {
            const std::string planned =
                utils::remove_rpm_after_package_name(destination.get<std::string>());
            if (installed(planned)) {
                mark_system(planned);
                integrity_check_result.add_upgrade_item(source, planned, planned, true);
            } else {
                integrity_check_result.add_upgrade_item(source, planned, "", false);
            }
        }
    }
}

void MigrationSoundnessAudit::_check_extract_pkg() {
    LOG.info("check extract install packages ...");
    for (const auto& destination : list_of("dest_extra_install_pkg")) {
        const std::string planned = utils::remove_rpm_after_package_name(destination);
        if (installed(planned)) {
            mark_system(planned);
            integrity_check_result.add_extra_item("", planned, planned, true);
        } else {
            integrity_check_result.add_extra_item("", planned, "", false);
        }
    }
}

void MigrationSoundnessAudit::_check_delete_pkg() {
    LOG.info("check delete packages ...");
    for (const auto& source : delete_packages) {
        mark_original(source);
        // For a deletion the conclusions are reversed: a package still installed is a difference
        // (false), and one that is gone agrees with the plan (true).
        if (installed(source)) {
            mark_system(source);
            integrity_check_result.add_delete_item(source, "", source, false);
        } else {
            integrity_check_result.add_delete_item(source, "", "", true);
        }
    }
}

// The first pass takes unclaimed installed packages. If one shares a short name with a plan
// package, it is recorded as an unplanned upgrade, for example bash-4.2.46-34.el7.x86_64 paired
// with an unclaimed bash-5.1.8-6.el9.x86_64; otherwise it is recorded as an unplanned extra
// install. Both cases count as differences.
void MigrationSoundnessAudit::_check_unprocessed_pkg() {
    LOG.info("check other packages ...");
    for (const auto& name : system_upgrade) {
        if (processed_system_set_.count(name)) continue;
        const auto source = original_system_package_map.find(short_name(name));
        // All names of fewer than three parts share the short name "", so any of them can pair
        // with any other here.
        if (source != original_system_package_map.end() && !source->second.empty()) {
            integrity_check_result.add_upgrade_item(source->second, "", name, false);
            // Marking the paired plan package here makes the second loop skip it.
            mark_original(source->second);
        } else {
            integrity_check_result.add_extra_item("", "", name, false);
        }
    }
    // The second pass takes plan packages nobody claimed. If an installed package with the same
    // short name exists, they are recorded as a mismatched upgrade. Otherwise the package is gone,
    // which is recorded as an extra item that agrees with the plan (true).
    for (const auto& source : original) {
        if (processed_original_set_.count(source)) continue;
        const auto installed_now = system_upgrade_package_map.find(short_name(source));
        if (installed_now != system_upgrade_package_map.end() && !installed_now->second.empty()) {
            integrity_check_result.add_upgrade_item(source, "", installed_now->second, false);
            mark_system(installed_now->second);
        } else {
            integrity_check_result.add_extra_item(source, "", "", true);
        }
    }
}

// write_summary must run before to_json, since it fills the counts and job_id that the file shows.
void MigrationSoundnessAudit::_save_result() {
    integrity_check_result.write_summary(job_id);
    const std::string output_dir = runtime::path_join(configs::OUTPUT_DIR, job_id);
    // Mode bits are set only on a folder created here, and only on its last level. An existing
    // folder keeps its mode, and parents created along the way get the default.
    if (!fs::exists(output_dir)) {
        fs::create_directories(output_dir);
        fs::permissions(output_dir, static_cast<fs::perms>(configs::DIR_MODE));
    }
    // For example, the file becomes OUTPUT_DIR/<job_id>/integrity_check_result-<job_id>.json.
    result_path_ = runtime::path_join(output_dir, "integrity_check_result-" + job_id + ".json");
    utils::save_data_to_json_file(result_path_, integrity_check_result.to_json());
    LOG.info("results are saved " + result_path_);
}

}  // namespace vorn::migration_soundness_audit
