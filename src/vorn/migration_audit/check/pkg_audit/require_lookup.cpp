// Looking a require up in the destination databases: the providers of a name or of a
// file, newest first, and the first valid one that meets the version condition,
// preferring a package whose name the audit does not already hold under another file.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::CoreOffers;
using table_store_access::SqliteDatabaseOp;

const std::vector<CandidateRow<CoreOffers>>& PkgAudit::_search_provide_by_require_name(
    const std::string& require_name) {
    // The provides of the destination databases do not change during a run, and the
    // same names are asked for by many packages.
    if (const auto* known = provider_candidates_.find(require_name)) return *known;
    RowGroups<CoreOffers> groups;
    for (const auto& path : dest_data.find_file_by_suffix("primary.sqlite")) {
        auto rows = SqliteDatabaseOp::search_all_provide_by_provide_name(require_name, path);
        if (rows.empty())
            rows = SqliteDatabaseOp::search_all_provide_by_file_name(require_name, path);
        if (!rows.empty()) groups.emplace_back(std::move(rows), path);
    }
    return provider_candidates_.insert_or_assign(require_name, _sort_package_info(groups));
}

RequireSearchResult PkgAudit::_search_and_compare_require_version(const std::string& require_name,
                                                                  const std::string& require_symbol,
                                                                  VersionMap& require_version,
                                                                  const std::string& src_pkg_name) {
    (void)src_pkg_name;
    RequireSearchResult not_found;
    std::optional<RequireSearchResult> first_pick;
    std::optional<RequireSearchResult> preferred_pick;
    std::string pkg_name;
    for (const auto& candidate : _search_provide_by_require_name(require_name)) {
        not_found.find_require = true;
        SharedEvr provide_version = make_evr(_parse_db_result(candidate.row, candidate.db_path));
        not_found.provide_version = provide_version;
        const std::int64_t key = candidate.row.pkgKey().value_or(0);
        const auto& package = dest_queries.package_by_key(key, candidate.db_path);
        if (!package || _check_package_invalid(*package)) continue;
        pkg_name = runtime::basename(package->location_href().value_or(""));
        const RequireSearchResult found{true, pkg_name, key, candidate.db_path, provide_version};
        if (!first_pick && _compare_db_result(require_version, require_symbol, *provide_version))
            first_pick = found;
        const std::string* held = dest_pkg_short_names.find(package->name().value_or(""));
        if (held && !held->empty() && *held != pkg_name) continue;
        if (!preferred_pick &&
            _compare_db_result(require_version, require_symbol, *provide_version))
            preferred_pick = found;
        if (first_pick && preferred_pick) break;
    }
    if (preferred_pick) return *preferred_pick;
    if (first_pick) return *first_pick;
    not_found.last_valid_pkg_name = pkg_name;
    return not_found;
}

FileMatch PkgAudit::_search_extra_install_pkg_for_require(const RequireTriple& require,
                                                          const std::string& src_pkg_name) {
    const RequireSearchResult result = _search_and_compare_require_version(
        require.name, require.symbol, *require.version, src_pkg_name);
    if (!result.found()) return {"", 0, result.last_valid_pkg_name};
    return {result.pkg_name, result.pkg_key, result.primary_db_path};
}

}  // namespace vorn::pkg_audit
