/*
 * Each lookup opens its own TableStoreLink session on db_path, narrows a CoreBundles select to the
 * needed columns, and converts the results. The two location lookups share first_location, which
 * keeps "no row" and "null location" apart.
 */
#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_core_bundles_access {

using table_store_link::TableStoreLink;
namespace sql = runtime::sql;

namespace {

// Narrows the caller's filter to location_href and takes the first row; no row gives an empty
// string (a value), while a null column gives no value.
std::optional<std::string> first_location(const std::string& db_path, sql::Select select) {
    TableStoreLink link(db_path);
    const auto row = link.enter().first(select.only({"location_href"}));
    if (!row) return std::string();
    return sql::as_text(row->front());
}

}  // namespace

std::int64_t TableCoreBundlesAccess::find_pkgkey_by_location_href(
    const std::string& location_href) const {
    TableStoreLink link(db_path);
    const auto row = link.enter().first(
        CoreBundles::query().only({"pkgKey"}).equal("location_href", location_href));
    if (!row) return -1;
    // A row whose pkgKey is not an integer also gives -1, so it looks the same as no package.
    return sql::as_integer(row->front()).value_or(-1);
}

std::optional<std::string> TableCoreBundlesAccess::find_location_href_by_pkgkey(
    std::int64_t pkg_key) const {
    return first_location(db_path, CoreBundles::query().equal("pkgKey", pkg_key));
}

std::optional<std::string> TableCoreBundlesAccess::find_location_href_by_name(
    const std::string& name) const {
    return first_location(db_path, CoreBundles::query().equal("name", name));
}

std::vector<PackageVersionRecord> TableCoreBundlesAccess::find_all_by_name(
    const std::string& name) const {
    TableStoreLink link(db_path);
    const auto rows = link.enter().all(
        CoreBundles::query().only({"pkgKey", "epoch", "version"}).equal("name", name));
    std::vector<PackageVersionRecord> records;
    records.reserve(rows.size());
    // Columns follow the only() list: 0 is pkgKey, 1 epoch, 2 version.
    for (const auto& row : rows) {
        records.push_back(
            {sql::as_integer(row[0]).value_or(-1), sql::as_text(row[1]), sql::as_text(row[2])});
    }
    return records;
}

}  // namespace vorn::table_core_bundles_access
