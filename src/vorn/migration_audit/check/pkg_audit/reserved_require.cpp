// The requires of the installed packages that stay through the upgrade: met by another
// kept package, by the planned system's files and provides, or by an extra destination
// package that joins the plan; and the relations of a kept package to what it needs.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/require_reasons.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

// Each require of a kept package is tried in order: a kept package, the plan's files or its
// provides; then the destination databases. A rich require met with nothing to install is dropped,
// and a require with no provider found is still recorded with an empty package. Otherwise each
// package the lookup names joins the plan.
void PkgAudit::_check_reserved_require() {
    LOG.info("check reserved package requires ...");
    // With no kept packages the provides are never gathered.
    if (src_reserved_pkg.empty()) return;
    // The provides of every kept package are gathered first, so one kept package can meet
    // another's require.
    _collect_package_provides(src_reserved_pkg.items(), provides);
    runtime::ProgressBar progress(src_reserved_pkg.size(), "check reserved requires");
    for (const auto& pkg_name : src_reserved_pkg) {
        progress.advance();
        const PkgHarvestRecord* record = src_collect_results().find(pkg_name);
        if (!record) continue;
        for (const auto& [require, provider_value] : record->rpm_requires().items()) {
            const std::string provider =
                provider_value.is_string() ? provider_value.get<std::string>() : "";
            if (_check_reserve_filelist_and_provide_require(require, provider, pkg_name)) continue;
            const FileMatch found =
                _search_require_in_dest_database_provide(require, pkg_name, provider);
            if (held_without_package(found)) continue;
            if (found.pkg_name.empty()) {
                _add_extract_install_package_reason(pkg_name, {found.pkg_name, require, provider,
                                                               lookup_key(found), found.db_path});
                continue;
            }
            // Every package a rich require needs ("(A and B)") joins the plan.
            for (const FileMatch& package : found.packages()) {
                // The reason is recorded for every package a rich require names, not only for the
                // first.
                _add_extract_install_package_reason(
                    pkg_name,
                    {package.pkg_name, require, provider, lookup_key(package), package.db_path});
                // Only packages not yet in the plan count as extra installs, but their info is
                // collected for every package named here.
                if (!dest_package_info.contains(package.pkg_name))
                    check_result.add_dest_extra_install_pkg(package.pkg_name);
                _collect_dest_package_info(package.pkg_name, package.pkg_key, package.db_path);
            }
        }
        _check_reserved_summary(pkg_name, *record);
    }
}

// The first test is whether the require's installed provider is itself kept; after that an
// absolute path is looked up in the plan's files, and only then are provides compared.
bool PkgAudit::_check_reserve_filelist_and_provide_require(const std::string& require,
                                                           const std::string& require_pkg_name,
                                                           const std::string& src_pkg_name) {
    if (!require_pkg_name.empty() && src_reserved_pkg.contains(require_pkg_name)) return true;
    if (require.starts_with("/") && files.search(require)) return true;
    const RequireTriple parsed = _parse_require(require);
    // A rich require is judged whole, as RPM defines it, by the plan's provides and files.
    if (RichDependency::is_rich(parsed.name))
        return _parse_require_statement_and_check_provides(
            parsed.name.substr(1, parsed.name.size() - 2), provides, src_pkg_name);
    // Only the last path component of the name is matched, and the require holds as soon as one
    // provide entry's version satisfies the symbol and version.
    return provides.first_of(last_path_component(parsed.name), [&](const ProvideEntry& entry) {
        return _compare_version(*entry.version, parsed.symbol, *parsed.version);
    }) != nullptr;
}

// One level of the relation walk. A required kept package becomes a node and is queued unless
// already analysed; an upgraded package is linked through its destination package; any other
// require is left out.
void PkgAudit::_collect_reserved_pkg(pkg_kinship::PkgKinship& relation_ship,
                                     const std::string& pkg_name,
                                     std::vector<std::string>& waiting_analysed_back) {
    const PkgHarvestRecord* record = src_collect_results().find(pkg_name);
    if (!record) return;
    for (const auto& value : record->require_pkg()) {
        const std::string name = value.get<std::string>();
        if (check_result.src_reserve_pkg.contains(name)) {
            relation_ship.add_package(name);
            relation_ship.add_dep_for_pkg(pkg_name, name);
            if (!relation_ship.is_pkg_analysed(name)) waiting_analysed_back.push_back(name);
        } else if (check_result.is_upgrade_pkg(name)) {
            relation_ship.add_dep_for_pkg(pkg_name, check_result.get_upgrade_pkg(name));
        }
    }
}

}  // namespace vorn::pkg_audit
