#pragma once
// Which package of one distribution ships a shared library, and the number by which the
// pair database names that library ("so_id" table).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/database/db_model/origin_lib_key.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::table_lib_key_access {

// (real_so_id, pkg_name); (-1, "") when the distribution has no such library.
using LibraryPair = std::pair<std::int64_t, std::string>;

class TableLibKeyAccess {
  public:
    explicit TableLibKeyAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // The first (real_so_id, pkg_name) row, in the database's order, whose package is not
    // a 32-bit x86 build (a name ending in ".i686.rpm").
    static LibraryPair _remove_i686_package(const std::vector<runtime::sql::Row>& so_info);
    LibraryPair find_real_so_id_and_pkg_name_by_so_name(const std::string& so_name) const;

    std::string db_path;
};

}  // namespace vorn::table_lib_key_access
