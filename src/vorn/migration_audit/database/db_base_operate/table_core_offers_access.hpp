#pragma once
// Questions to the "provides" table of a repository primary database: the provides of a
// name, the packages that provide a name (at any or at one version), and how many
// provides one package has.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/core_offers.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::table_core_offers_access {

using core_offers::CoreOffers;

class TableCoreOffersAccess {
  public:
    explicit TableCoreOffersAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // Whole rows whose name equals `name`; identical stored rows come back once.
    std::vector<CoreOffers> find_all_by_name(const std::string& name) const;
    // The pkgKey of every row of that name and version, one per stored row.
    std::vector<std::int64_t> find_pkg_key_by_name_and_version(const std::string& name,
                                                               const std::string& version) const;
    // Every stored provides row of the package, copies included.
    std::int64_t count_record_num_by_pkgkey(std::int64_t pkg_key) const;
    // One-column rows: element 0 is the pkgKey, one row per stored row.
    std::vector<runtime::sql::Row> find_pkgkey_by_name(const std::string& name) const;

    std::string db_path;
};

}  // namespace vorn::table_core_offers_access
