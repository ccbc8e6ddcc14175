// Mapping every installed package to its fate: swapped, removed before the upgrade,
// reserved, a duplicate 32-bit build, upgraded, needed by business or reserved software,
// or left in place.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/source_info.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

// A text field of a record's information, or the fallback when it is absent.
std::string info_field(const PkgHarvestRecord& record, const char* key,
                       const std::string& fallback) {
    // The fallback is also returned when the field is present but is not a string.
    if (!record.has_field("pkg_info")) return fallback;
    const Json& info = record.pkg_info();
    const auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

}  // namespace

// Each record is judged in this order: the swap list by short name, then pre delete by short name,
// then reserve_packages by full name, then the i686 duplicate check, and only then the upgrade
// search. The business and reserve closures are built once, before the loop.
void PkgAudit::_check_dest_pkg_for_src() {
    LOG.info("check dest package for every src package ...");
    NameSet business_and_requires;
    business_and_requires.update(_collect_software_and_requires(business_packages));
    NameSet reserve_and_requires;
    reserve_and_requires.update(_collect_software_and_requires(reserve_packages));

    runtime::ProgressBar progress(src_collect_results().size(), "check dest package");
    for (const auto& [name, record] : src_collect_results()) {
        // A record without a text "Name" uses its key as the short name.
        const std::string short_name = info_field(record, "Name", name);
        if (listed(configs::SRC_SWAP_PACKAGES, short_name)) {
            check_result.add_src_swap_pkg(name);
        } else {
            // Kernel packages are noted even when they are pre-deleted.
            if (short_name == KERNEL) kernel_packages.add(name);
            if (listed(configs::PRE_DELETE_PACKAGES, short_name)) {
                check_result.add_error_information(
                    {.src_pkg_name = name,
                     .dest_pkg_name = "",
                     .conflict_details = "config pre delete package",
                     .conflict_type = AuditVerdictRecord::REQUIRE_CONFLICT,
                     .level = AuditVerdictRecord::MEDIUM});
                check_result.add_src_pre_delete_pkg(name);
                check_result.add_delete_pkg_reason(name, "config pre delete package");
            } else if (listed(reserve_packages, name)) {
                // The files of a reserved package join the audit's file index, so file requires
                // can be met by them.
                files.add(record.files());
                src_reserved_pkg.add(name);
            } else if (!_check_i686_packages(record)) {
                _check_upgrade_package(record, business_and_requires, reserve_and_requires);
            }
        }
        progress.advance();
    }
    // Every reserved package also counts as residual before _filter_reserved_package runs.
    src_residual_pkg.update(src_reserved_pkg);
    _filter_reserved_package();
}

// An i686 record counts as a duplicate only when another, non-i686 record has the same "Name". On
// the first match it logs a LOW error, adds the package to the residual list and returns true, so
// the caller skips the upgrade search.
bool PkgAudit::_check_i686_packages(const PkgHarvestRecord& pkg_data) {
    if (info_field(pkg_data, "Architecture", "") != I686) return false;
    const std::string name = pkg_data.src_pkg_name().get<std::string>();
    const std::string short_name = info_field(pkg_data, "Name", "");
    // Without this guard, an unnamed i686 record would match every other record that also lacks a
    // "Name".
    if (short_name.empty()) return false;
    for (const auto& [other_name, other] : src_collect_results()) {
        if (other_name == name) continue;
        if (info_field(other, "Architecture", "") == I686) continue;
        if (info_field(other, "Name", "") != short_name) continue;
        check_result.add_error_information(
            {.src_pkg_name = name,
             .dest_pkg_name = "",
             .conflict_details = "duplicate architecture packages: " + name + ", " + other_name,
             .conflict_type = AuditVerdictRecord::REQUIRE_CONFLICT,
             .level = AuditVerdictRecord::LOW});
        src_residual_pkg.add(name);
        return true;
    }
    return false;
}

void PkgAudit::_check_upgrade_package(const PkgHarvestRecord& src_pkg_data,
                                      const NameSet& business_and_requires,
                                      const NameSet& reserve_and_requires) {
    const std::string name = src_pkg_data.src_pkg_name().get<std::string>();
    const std::string short_name = info_field(src_pkg_data, "Name", name);
    const std::vector<std::string>& primary_db_paths =
        dest_data.find_file_by_suffix("primary.sqlite");
    // One map for both searches: the obsoletes search may normalise it before the
    // same-name search reads it.
    VersionMap provide_version = _package_version(source_info_text(src_pkg_data, "Epoch"),
                                                  source_info_text(src_pkg_data, "Version"),
                                                  source_info_text(src_pkg_data, "Release"));
    CandidateList obsoletes_check_result;
    _check_obsoletes(
        {name, short_name, &provide_version, &primary_db_paths, &obsoletes_check_result});
    CandidateList packages_check_result;
    _check_packages(
        {name, short_name, &provide_version, &primary_db_paths, &packages_check_result});
    // When this returns true, the package is recorded in no list below: not as low version, not as
    // reserved and not as residual.
    if (_compare_obsoletes_and_packages_check_result(obsoletes_check_result, packages_check_result))
        return;
    // A low-version candidate is recorded as the pair of the source name and its second text.
    for (const auto& entry : packages_check_result)
        if (entry.contains(LOW_VERSION))
            check_result.dest_low_version_pkg.emplace_back(name, entry.texts.at(1));
    // A package that business or reserved software needs is kept, and its files join the index;
    // any other package stays behind as residual.
    if (business_and_requires.contains(name) || reserve_and_requires.contains(name)) {
        files.add(src_pkg_data.files());
        src_reserved_pkg.add(name);
    } else {
        src_residual_pkg.add(name);
    }
}

}  // namespace vorn::pkg_audit
