/*
 * Both queries open a fresh session on db_path and use LIKE filters on PathindexPathentry rows.
 */
#include "vorn/migration_audit/database/db_base_operate/table_pathindex_pathentry_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_pathindex_pathentry_access {

using table_store_link::TableStoreLink;

std::vector<PathindexPathentry> TablePathindexPathentryAccess::find_all_by_pkgkey(
    std::int64_t pkg_key) const {
    TableStoreLink link(db_path);
    return PathindexPathentry::from_rows(link.enter().all(
        PathindexPathentry::query().equal("pkgKey", pkg_key).like("filetypes", "%f%")));
}

std::vector<std::int64_t> TablePathindexPathentryAccess::find_pkg_key_by_dirname(
    const std::string& dirname) const {
    TableStoreLink link(db_path);
    const auto rows = link.enter().all(
        PathindexPathentry::query().only({"pkgKey"}).like("dirname", "%" + dirname + "%"));
    return runtime::sql::first_column_integers(rows);
}

}  // namespace vorn::table_pathindex_pathentry_access
