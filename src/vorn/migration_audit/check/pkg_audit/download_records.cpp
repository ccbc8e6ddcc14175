// Where each upgrade package is downloaded from, with its sizes, and the packages that the
// destination distribution's own rpm needs.
#include <algorithm>
#include <list>
#include <set>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/datastruct/table_store_access.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"

namespace vorn::pkg_audit {

using logs::LOG;
using table_store_access::CoreBundles;
using table_store_access::SqliteDatabaseOp;

namespace {

// One "/" between address and location; an empty address gives the location alone and an
// absolute location replaces the address.
std::string download_address(const std::string& repo_url, const std::string& location_href) {
    if (repo_url.empty() || location_href.starts_with("/")) return location_href;
    if (repo_url.ends_with("/")) return repo_url + location_href;
    return repo_url + "/" + location_href;
}

}  // namespace

void PkgAudit::_collect_upgrade_package_urls() {
    LOG.info("collect upgrade package urls ...");
    const std::vector<std::string> db_paths = dest_data.find_file_by_suffix("primary.sqlite");
    // Visited in name order so that the warnings and the records come out the same way
    // on every run.
    const NameSet upgrade_names = _collect_upgrade_package_names();
    const std::set<std::string> names(upgrade_names.begin(), upgrade_names.end());
    // One question per name to each database: each file is read under one lock.
    std::list<table_store_link::ReadSnapshot> snapshots;
    for (const auto& db_path : db_paths) snapshots.emplace_back(db_path);
    runtime::ProgressBar progress(names.size(), "");
    for (const auto& name : names) {
        progress.advance();
        bool found = false;
        for (const auto& db_path : db_paths) {
            const std::optional<CoreBundles> row =
                SqliteDatabaseOp::search_package_by_pkg_name(name, db_path);
            if (!row) continue;
            const auto url = dest_data.path_to_url.find(db_path);
            const std::string repo_url = url == dest_data.path_to_url.end() ? "" : url->second;
            check_result.add_pkg_info(
                {.pkg_name = name,
                 .url = download_address(repo_url, row->location_href().value_or("")),
                 .size_installed = row->size_installed().value_or(0),
                 .size_package = row->size_package().value_or(0),
                 .size_archive = row->size_archive().value_or(0)});
            found = true;
            break;
        }
        if (!found) LOG.warning("can not find " + name + " in database");
    }
}

void PkgAudit::_collect_rpm_requires() {
    const std::vector<std::string> db_paths = dest_data.find_file_by_suffix("primary.sqlite");
    RowGroups<CoreBundles> db_results;
    for (const auto& db_path : db_paths)
        db_results.emplace_back(SqliteDatabaseOp::search_all_packages_by_name("rpm", db_path),
                                db_path);
    const auto candidates = _sort_package_info(db_results);
    if (candidates.empty()) {
        LOG.warning("can not find " + std::string("rpm") + " in the database");
        return;
    }
    _find_requires_for_item(candidates.front().row, candidates.front().db_path);
}

}  // namespace vorn::pkg_audit
