#pragma once
// Questions to the "packages" table of a repository primary database: a package's key by
// location, its location by key or name, and the versions of every package of a name.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/core_bundles.hpp"

namespace vorn::table_core_bundles_access {

using core_bundles::CoreBundles;

// pkgKey, epoch and version of one package.
struct PackageVersionRecord {
    std::int64_t pkgKey = -1;
    std::optional<std::string> epoch;
    std::optional<std::string> version;
};

class TableCoreBundlesAccess {
  public:
    explicit TableCoreBundlesAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // The key of the first package stored at exactly that location; -1 when none.
    std::int64_t find_pkgkey_by_location_href(const std::string& location_href) const;
    // The stored location of the package with that key; "" when no package has it, and
    // no value when the package's location is null.
    std::optional<std::string> find_location_href_by_pkgkey(std::int64_t pkg_key) const;
    // The location of the first package of that name, as above.
    std::optional<std::string> find_location_href_by_name(const std::string& name) const;
    std::vector<PackageVersionRecord> find_all_by_name(const std::string& name) const;

    std::string db_path;
};

}  // namespace vorn::table_core_bundles_access
