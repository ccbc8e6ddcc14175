/*
 * Each query opens a fresh session on db_path and filters CorePaths rows by their name column,
 * which holds the path.
 */
#include "vorn/migration_audit/database/db_base_operate/table_core_paths_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_core_paths_access {

using table_store_link::TableStoreLink;

std::vector<CorePaths> TableCorePathsAccess::find_all_by_name(const std::string& name) const {
    TableStoreLink link(db_path);
    return CorePaths::from_rows(link.enter().all(CorePaths::query().equal("name", name)));
}

std::vector<runtime::sql::Row> TableCorePathsAccess::find_pkgkey_by_name(
    const std::string& name) const {
    TableStoreLink link(db_path);
    // Raw rows, so callers read element 0 themselves.
    return link.enter().all(CorePaths::query().only({"pkgKey"}).equal("name", name));
}

}  // namespace vorn::table_core_paths_access
