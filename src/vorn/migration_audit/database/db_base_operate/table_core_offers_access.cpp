/*
 * Each query opens a fresh session on db_path and filters CoreOffers rows by name, version or
 * pkgKey.
 */
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_core_offers_access {

using table_store_link::TableStoreLink;

std::vector<CoreOffers> TableCoreOffersAccess::find_all_by_name(const std::string& name) const {
    TableStoreLink link(db_path);
    // from_rows turns each full row into a CoreOffers object.
    return CoreOffers::from_rows(link.enter().all(CoreOffers::query().equal("name", name)));
}

std::vector<std::int64_t> TableCoreOffersAccess::find_pkg_key_by_name_and_version(
    const std::string& name, const std::string& version) const {
    TableStoreLink link(db_path);
    const auto rows = link.enter().all(
        CoreOffers::query().only({"pkgKey"}).equal("name", name).equal("version", version));
    // The select is narrowed to pkgKey, so the first column read here is that key.
    return runtime::sql::first_column_integers(rows);
}

std::int64_t TableCoreOffersAccess::count_record_num_by_pkgkey(std::int64_t pkg_key) const {
    TableStoreLink link(db_path);
    // Counts matching rows directly; a package with no provides gives 0.
    return link.enter().count(CoreOffers::query().equal("pkgKey", pkg_key));
}

std::vector<runtime::sql::Row> TableCoreOffersAccess::find_pkgkey_by_name(
    const std::string& name) const {
    TableStoreLink link(db_path);
    // Unlike find_pkg_key_by_name_and_version, this hands back raw rows, so callers read element 0
    // themselves.
    return link.enter().all(CoreOffers::query().only({"pkgKey"}).equal("name", name));
}

}  // namespace vorn::table_core_offers_access
