// Closing the destination packages the upgrade installs over their requires: unmet
// requires pull in further destination packages pass by pass until nothing changes; what
// stays unmet is charged to the installed packages behind the requiring package.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/require_reasons.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

// Builds the set of destination package names the upgrade installs: every dest_pkg of each
// source-to-destination entry, plus, on request, the extra install packages and the destination
// side of each low-version pair. Names met more than once are kept once.
NameSet PkgAudit::_collect_upgrade_package_names(bool collect_low_version,
                                                 bool collect_extra_install_pkg) const {
    NameSet names;
    for (const auto& entry : check_result.src_to_dest_pkg) names.update(entry.dest_pkg);
    if (collect_extra_install_pkg) names.update(check_result.dest_extra_install_pkg);
    if (collect_low_version)
        for (const auto& [src, dest] : check_result.dest_low_version_pkg) names.add(dest);
    return names;
}

// Closes the upgrade set over its requires, pass by pass. Each pass checks every name queued by
// the previous one, and _check_dest_requires queues both newly found packages and each package
// that still has an unmet require. The loop ends in one of two ways. If the queue comes out empty,
// no require error is left, because every error also queues its package. If a pass queues exactly
// the list it checked, the last pass's errors are reported. Supplements are checked once the loop
// is over.
void PkgAudit::_check_upgrade_require() {
    LOG.info("check upgrade package requires ...");
    std::vector<std::string> waiting_analyse_required =
        _collect_upgrade_package_names(false).items();
    std::vector<std::string> analyse_require;
    std::vector<Json> require_error;
    std::vector<Json> recommend_error;
    while (!waiting_analyse_required.empty()) {
        // The comparison is element by element, so it is equal only when the same names are queued
        // in the same order.
        if (analyse_require == waiting_analyse_required) {
            // Nothing new came in during the last pass: what is still unmet stays unmet.
            std::string text = _check_require_error(require_error);
            if (!text.empty())
                LOG.warning("resolve requires error:" + text.substr(0, text.size() - 1));
            // Recommends are logged only; passing false means no verdict is recorded and no source
            // package is marked for deletion.
            text = _check_require_error(recommend_error, false);
            if (!text.empty())
                LOG.warning("resolve recommends error:" + text.substr(0, text.size() - 1));
            break;
        }
        // A moved-from vector has a valid but unspecified content, so the queue is cleared
        // explicitly before this pass fills it again.
        analyse_require = std::move(waiting_analyse_required);
        waiting_analyse_required = {};
        // Only the errors of the latest pass survive to be reported, because a later pass judges
        // the same requires again with more packages planned.
        require_error = {};
        runtime::ProgressBar progress(analyse_require.size(), "check upgrade requires");
        for (const auto& name : analyse_require) {
            progress.advance();
            const DestPackageRecord* record = dest_package_info.find(name);
            if (!record) {
                LOG.debug("can not find pkg data for " + name + " in dest package info");
                continue;
            }
            // The call appends to waiting_analyse_required, which is the queue of the next pass.
            for (auto& pair : _check_dest_requires(*record, waiting_analyse_required))
                require_error.push_back(std::move(pair));
            _check_recommends(*record, recommend_error);
        }
    }
    _check_supplements();
}

// Checks each require of one destination package. The require is skipped if the planned provides
// meet it, or if the search holds it without naming a package. Otherwise every package the search
// finds has its reason recorded. A package not yet in dest_package_info is queued, registered as
// an extra install and has its information collected. The return value is the list of unmet
// requires, each as a pair [package, require].
std::vector<Json> PkgAudit::_check_dest_requires(
    const DestPackageRecord& pkg_data, std::vector<std::string>& waiting_analyse_required) {
    std::vector<Json> errors;
    const std::string& pkg_name = pkg_data.src_pkg_name;
    for (const auto& require : pkg_data.rpm_requires) {
        if (_check_requires_in_provides(require, provides, pkg_name)) continue;
        const FileMatch extra = _search_extra_install_pkg_for_require(require, pkg_name);
        if (held_without_package(extra)) continue;
        bool added = false;
        for (const FileMatch& package : extra.packages()) {
            _add_extract_install_package_reason(pkg_name, lookup_reason(package, require));
            // Packages already known are not queued again; without this check the passes would
            // never reach a repeated list.
            if (dest_package_info.contains(package.pkg_name)) continue;
            added = true;
            waiting_analyse_required.push_back(package.pkg_name);
            check_result.add_dest_extra_install_pkg(package.pkg_name);
            // The information must be collected now so that dest_package_info.find succeeds next
            // pass; otherwise the package would only be skipped with a debug log.
            _collect_dest_package_info(package.pkg_name, package.pkg_key, package.db_path);
        }
        // When the match names no package, the reason is recorded from the match itself.
        if (extra.pkg_name.empty())
            _add_extract_install_package_reason(pkg_name, lookup_reason(extra, require));
        const bool rich = RichDependency::is_rich(require.name);
        // A simple require found in a package is met by it. A rich one is judged again
        // next pass with what came in; one that the plan's provides still do not meet
        // although its packages are planned is unmet, never dropped.
        if (!extra.pkg_name.empty() && (!rich || added)) {
            if (rich && !listed(waiting_analyse_required, pkg_name))
                waiting_analyse_required.push_back(pkg_name);
            continue;
        }
        // The pair is the package name followed by the require text.
        errors.push_back(require_pair(pkg_name, require));
        // Checked again next pass, when packages added meanwhile may meet the require.
        if (!listed(waiting_analyse_required, pkg_name))
            waiting_analyse_required.push_back(pkg_name);
    }
    return errors;
}

// Renders the errors as " pkg: require," entries; for example [["a", "libx >= 2 "]] becomes " a:
// libx >= 2,". With add_error_info, each source package behind the requiring package also gets a
// MEDIUM REQUIRE_MISSING verdict and is marked for deletion before the upgrade.
std::string PkgAudit::_check_require_error(const std::vector<Json>& require_error,
                                           bool add_error_info) {
    std::string text;
    for (const auto& pair : require_error) {
        const std::string pkg_name = pair.at(0).get<std::string>();
        // The require is stripped so that surrounding spaces do not reach the log or the verdict
        // details.
        const std::string require = runtime::strip(pair.at(1).get<std::string>());
        text += " " + pkg_name + ": " + require + ",";
        if (!add_error_info) continue;
        const std::string details = pkg_name + " require: " + require;
        for (const auto& src_pkg : _src_packages_behind(pkg_name)) {
            check_result.add_error_information(
                {.src_pkg_name = src_pkg,
                 .dest_pkg_name = pkg_name,
                 .conflict_details = details,
                 .conflict_type = AuditVerdictRecord::REQUIRE_MISSING,
                 .level = AuditVerdictRecord::MEDIUM});
            src_pre_delete_pkg.add(src_pkg);
        }
    }
    return text;
}

// Finds the source packages to charge. These are the direct sources of pkg_name when there are
// any. Otherwise the packages from _collect_require_packages are walked in order: the first one
// that is itself a collected source package is returned alone, or else the sources of the first
// one that has any. If none qualifies, the result is empty and no verdict is recorded.
std::vector<std::string> PkgAudit::_src_packages_behind(const std::string& pkg_name) const {
    std::vector<std::string> sources = _search_src_pkg_name_by_dest_package_name(pkg_name);
    if (!sources.empty()) return sources;
    for (const auto& puller : _collect_require_packages(pkg_name)) {
        if (src_collect_results().find(puller)) return {puller};
        sources = _search_src_pkg_name_by_dest_package_name(puller);
        if (!sources.empty()) return sources;
    }
    return {};
}

}  // namespace vorn::pkg_audit
