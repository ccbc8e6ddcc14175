// Adding an extra destination package only together with everything it requires: its
// require closure is worked out in a private layer over the provides index, committed only
// when it resolves, and the recommends of each committed package are followed after it.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/require_reasons.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::pkg_audit {

using logs::LOG;
using table_store_access::SqliteDatabaseOp;

// Returns the recommends that found no package, as source-and-recommend pairs with duplicates
// dropped. An empty result also comes back when the closure does not resolve, and then nothing is
// committed.
std::vector<Json> PkgAudit::_check_requires_and_add_packages(std::int64_t pkg_key,
                                                             const std::string& db_path,
                                                             const std::string& src_pkg_name,
                                                             ReasonTuple reason) {
    std::vector<Json> error_info;
    const std::string pkg_name =
        SqliteDatabaseOp::search_software_name_by_pkg_key(pkg_key, db_path);
    DestPackageMap pkg_info;
    // The closure map starts with the requested package alone; resolving adds to it each package
    // pulled in for a require.
    const DestPackageRecord& pkg_data = pkg_info.insert_or_assign(
        pkg_name, _collect_package_data_from_database(pkg_name, pkg_key, db_path));
    // The audit's own index stays as it is until the whole closure is known to resolve.
    ProvidesIndex all_provides_new = ProvidesIndex::over(provides);
    _update_provides(all_provides_new, pkg_data);

    ReasonTuple candidate_reason;
    candidate_reason.emplace_back(pkg_name);
    candidate_reason.insert(candidate_reason.end(), reason.begin(), reason.end());
    // The reason reads (package, caller's reason elements..., key, database); for a low-version
    // call that is ("foo", "low_version", key, path). It is recorded before resolving, so it stays
    // even when the closure fails.
    candidate_reason.push_back(pkg_key);
    candidate_reason.push_back(db_path);
    _add_extract_install_package_reason(src_pkg_name, std::move(candidate_reason));

    // Only a resolved closure touches the verdict, the package map, the provides index and the
    // file trie.
    if (!_check_and_resolve_package_require(pkg_info, all_provides_new)) return error_info;
    for (const auto& [name, record] : pkg_info) {
        check_result.add_dest_extra_install_pkg(name);
        // A package that is already planned is still listed as an extra install, but its provides,
        // files and recommends are not indexed a second time.
        if (dest_package_info.contains(name)) continue;
        const DestPackageRecord& committed = dest_package_info.insert_or_assign(name, record);
        _update_provides(provides, committed);
        files.add(committed.files);
        files.add(committed.core_paths);
        // Following the recommends here can add further closures, and the index already holds this
        // package's provides when it does.
        _check_recommends(committed, error_info);
    }
    return error_info;
}

bool PkgAudit::_check_and_resolve_package_require(DestPackageMap& pkg_info,
                                                  ProvidesIndex& all_provides) {
    // A worklist of names: each round checks the packages that the previous round pulled in.
    std::vector<std::string> waiting_analyse_packages;
    for (const auto& [name, record] : pkg_info) waiting_analyse_packages.push_back(name);
    std::vector<std::string> analyse_require;
    int update_times = 0;
    const std::string require_error;
    while (!waiting_analyse_packages.empty()) {
        // The count goes up only in rounds whose list equals the one before, and it is never
        // reset. The fifth such round gives up and reports failure.
        if (analyse_require == waiting_analyse_packages && ++update_times >= 5) {
            LOG.debug("resolve recommend require error:");
            return false;
        }
        analyse_require = std::move(waiting_analyse_packages);
        waiting_analyse_packages = {};
        for (const auto& name : analyse_require) {
            const DestPackageRecord* record = pkg_info.find(name);
            // A name missing from the closure map is looked for among the planned packages.
            if (!record) record = dest_package_info.find(name);
            if (!record) {
                LOG.debug("can not find pkg data for " + name);
                continue;
            }
            if (!_check_package_requires({.pkg_data = record,
                                          .waiting_analyse_recommends = &waiting_analyse_packages,
                                          .recommend_all_provides = &all_provides,
                                          .recommends_pkg_info = &pkg_info,
                                          .require_error = require_error}))
                return false;
        }
    }
    return true;
}

bool PkgAudit::_check_package_requires(const PackageRequiresCheck& named) {
    // The fields are pointers, so a caller that leaves one unset gets an exception rather than a
    // dereference of null.
    if (!named.pkg_data || !named.waiting_analyse_recommends || !named.recommend_all_provides ||
        !named.recommends_pkg_info)
        throw runtime::TypeError("_check_package_requires: a named argument is missing");
    const DestPackageRecord& pkg_data = *named.pkg_data;
    for (const auto& require : pkg_data.rpm_requires) {
        // Provides from the closure under construction count, as well as those from the audit's
        // index below it.
        if (_check_requires_in_provides(require, *named.recommend_all_provides,
                                        pkg_data.src_pkg_name))
            continue;
        const FileMatch found =
            _search_extra_install_pkg_for_require(require, pkg_data.src_pkg_name);
        if (held_without_package(found)) continue;
        // One require that finds no package fails the whole closure. Its lookup is recorded as a
        // reason for the source package first.
        if (found.pkg_name.empty()) {
            _add_extract_install_package_reason(pkg_data.src_pkg_name,
                                                lookup_reason(found, require));
            return false;
        }
        bool added = false;
        // A lookup can give several packages. Each gets a reason, but only packages that are not
        // yet in the closure are loaded, queued and added to the provides.
        for (const FileMatch& package : found.packages()) {
            _add_extract_install_package_reason(pkg_data.src_pkg_name,
                                                lookup_reason(package, require));
            if (named.recommends_pkg_info->contains(package.pkg_name)) continue;
            added = true;
            const DestPackageRecord& pulled = named.recommends_pkg_info->insert_or_assign(
                package.pkg_name, _collect_package_data_from_database(
                                      package.pkg_name, package.pkg_key, package.db_path));
            named.waiting_analyse_recommends->push_back(package.pkg_name);
            _update_provides(*named.recommend_all_provides, pulled);
        }
        // A rich require whose packages are all in already and that the provides still do
        // not meet cannot be met by this closure.
        if (!added && RichDependency::is_rich(require.name)) return false;
    }
    return true;
}

void PkgAudit::_check_recommends(const DestPackageRecord& pkg_data,
                                 std::vector<Json>& recommend_error) {
    for (const auto& recommend : pkg_data.rpm_recommends) {
        // Recommends are checked against the audit's own index, which already holds the committed
        // closure.
        if (_check_requires_in_provides(recommend, provides, pkg_data.src_pkg_name)) continue;
        const FileMatch found =
            _search_extra_install_pkg_for_require(recommend, pkg_data.src_pkg_name);
        if (held_without_package(found)) continue;
        // A recommend that finds no package is reported once per source and recommend, and it does
        // not stop the rest.
        if (found.pkg_name.empty()) {
            Json pair = require_pair(pkg_data.src_pkg_name, recommend);
            if (std::find(recommend_error.begin(), recommend_error.end(), pair) ==
                recommend_error.end())
                recommend_error.push_back(std::move(pair));
            LOG.debug("can not find recommend for " + pkg_data.src_pkg_name);
            continue;
        }
        for (const FileMatch& package : found.packages()) {
            // Each package found for a recommend is added through its own closure. A failed
            // closure drops only that package and adds nothing to the errors.
            std::vector<Json> added = _check_requires_and_add_packages(
                package.pkg_key, package.db_path, pkg_data.src_pkg_name,
                {recommend, std::string("recommends")});
            recommend_error.insert(recommend_error.end(), std::make_move_iterator(added.begin()),
                                   std::make_move_iterator(added.end()));
        }
    }
}

}  // namespace vorn::pkg_audit
