#pragma once
// Questions to the "files" table of a repository primary database: the rows of a path
// and the packages that carry it.
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/core_paths.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::table_core_paths_access {

using db_model::core_paths::CorePaths;

class TableCorePathsAccess {
  public:
    explicit TableCorePathsAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // Whole rows whose name equals the path; identical stored rows come back once.
    std::vector<CorePaths> find_all_by_name(const std::string& name) const;
    // One-column rows: element 0 is the pkgKey, one row per stored row.
    std::vector<runtime::sql::Row> find_pkgkey_by_name(const std::string& name) const;

    std::string db_path;
};

}  // namespace vorn::table_core_paths_access
