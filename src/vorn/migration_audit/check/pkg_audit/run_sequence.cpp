// The audit's driver: every step in its fixed order, the summary and list log lines
// between the checks and the late passes, then the verdict record's summary and counts.
#include <unordered_set>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/clock.hpp"
#include "vorn/runtime/run_step.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

// Counts each destination name once across all mappings. For a->[x, y] and b->[x] it gives 2
// rather than 3, because several installed packages can map to one destination package.
std::size_t distinct_upgrade_names(const audit_verdict_record::SrcToDestList& mappings) {
    std::unordered_set<std::string> names;
    for (const auto& entry : mappings) names.insert(entry.dest_pkg.begin(), entry.dest_pkg.end());
    return names.size();
}

using Step = void (PkgAudit::*)();
// Pairs the step's name with a pointer to the member that runs it; the tables below are walked in
// array order.
struct NamedStep {
    const char* name;
    Step step;
};

// What a run that ran out of memory names as the step it was in.
constexpr NamedStep kChecks[] = {
    {"loading the destination repositories", &PkgAudit::_load_dest_database},
    {"classifying the installed packages", &PkgAudit::_classification},
    {"mapping the installed packages to destination packages", &PkgAudit::_check_dest_pkg_for_src},
    {"resolving the requires of the reserved packages", &PkgAudit::_check_reserved_require},
    {"resolving the requires of the upgrade packages", &PkgAudit::_check_upgrade_require},
    {"checking obsoletes among the upgrade packages", &PkgAudit::_check_obsoletes_upgrade_pkg},
    {"checking conflicts of the leftover packages", &PkgAudit::_check_conflict_pkg},
    {"checking the configured requires", &PkgAudit::_check_config_require},
    {"applying the business software rules", &PkgAudit::_check_business_software},
    {"settling conflicts among destination packages", &PkgAudit::_check_dest_pkg_conflict},
};
// Run only after the lists are sorted and logged. Anything these passes add to the verdict lists
// therefore sits behind the sorted names.
constexpr NamedStep kLatePasses[] = {
    {"analysing the relations of the reserved packages", &PkgAudit::_analyse_reserved_relation},
    {"analysing the destination packages of lower version",
     &PkgAudit::_analyse_low_version_packages},
    {"looking up leftover packages in the community repository", &PkgAudit::_check_kzpkgs},
    {"collecting the download addresses", &PkgAudit::_collect_upgrade_package_urls},
    {"collecting the requires of the destination rpm package", &PkgAudit::_collect_rpm_requires},
};

// The destination package names, in the map's own iteration order.
std::vector<std::string> keys_of(const DestPackageMap& packages) {
    std::vector<std::string> keys;
    keys.reserve(packages.size());
    for (const auto& [name, record] : packages) keys.push_back(name);
    return keys;
}

}  // namespace

// The order is fixed. The checks fill dest_package_info and check_result, the summary and lists
// are logged, the late passes run, and then the summary and counts are set before the files are
// written.
void PkgAudit::run() {
    const double start_time = runtime::wall_clock_seconds();
    // Taken before any step runs, so the log, the summary and the counts all report the number
    // collected.
    const std::size_t src_pkg_num = src_collect_results().size();
    LOG.info("check upgrade for " + std::to_string(src_pkg_num) + " packages");

    // Each member is called on this audit through its pointer, inside runtime::in_step under its
    // name.
    for (const auto& [name, step] : kChecks) runtime::in_step(name, [&] { (this->*step)(); });

    LOG.info("summary: check packages: " + std::to_string(src_pkg_num) +
             ", all upgrade: " + std::to_string(dest_package_info.size()) +
             ", reserved: " + std::to_string(check_result.src_reserve_pkg.size()) +
             ", upgrade: " + std::to_string(distinct_upgrade_names(check_result.src_to_dest_pkg)) +
             ", extra install: " + std::to_string(check_result.dest_extra_install_pkg.size()) +
             ", swap: " + std::to_string(check_result.src_swap_pkg.size()) +
             ", pre delete: " + std::to_string(check_result.src_pre_delete_pkg.size()) +
             ", post delete: " + std::to_string(check_result.src_post_delete_pkg.size()));

    // Sorted once: what the late passes add stays behind the sorted names.
    check_result.src_reserve_pkg.sort();
    // The swap list is not sorted, so it is logged in the order its entries were added.
    check_result.src_pre_delete_pkg.sort();
    check_result.src_post_delete_pkg.sort();
    check_result.dest_extra_install_pkg.sort();

    // Unlike the reserved, pre delete and post delete lists, these names are not sorted here.
    LOG.info("upgrade packages: " + runtime::join(keys_of(dest_package_info), ","));
    LOG.info("reserved packages: " + runtime::join(check_result.src_reserve_pkg.items(), ","));
    LOG.info("swap packages: " + runtime::join(check_result.src_swap_pkg.items(), ","));
    LOG.info("pre delete packages: " + runtime::join(check_result.src_pre_delete_pkg.items(), ","));
    LOG.info("post delete packages: " +
             runtime::join(check_result.src_post_delete_pkg.items(), ","));

    for (const auto& [name, step] : kLatePasses) runtime::in_step(name, [&] { (this->*step)(); });

    // A run without source base information passes an empty Json to the summary.
    check_result.set_summary(start_time, src_base_info ? src_base_info->to_json() : Json(),
                             target_os_name, job_id);
    // The counts are converted from std::size_t to std::int64_t for the verdict record.
    check_result.count_pkg_info(static_cast<std::int64_t>(src_pkg_num),
                                static_cast<std::int64_t>(dest_package_info.size()));
    // Runs last, so the written files carry the summary and counts set just above.
    runtime::in_step("writing the result files", [&] { _write_result(); });
}

}  // namespace vorn::pkg_audit
