#pragma once
// Questions to the "filelist" table of a repository filelists database: the directory
// rows of a package that hold plain files, and the packages whose directories contain a
// text.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/pathindex_pathentry.hpp"

namespace vorn::table_pathindex_pathentry_access {

using pathindex_pathentry::PathindexPathentry;

class TablePathindexPathentryAccess {
  public:
    explicit TablePathindexPathentryAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // The package's directory rows whose type letters hold an "f" (a plain file).
    std::vector<PathindexPathentry> find_all_by_pkgkey(std::int64_t pkg_key) const;
    // The pkgKey of every row whose dirname matches LIKE "%<dirname>%", one per stored
    // row. The text goes into the pattern as given: "_" and "%" in it are wildcards.
    std::vector<std::int64_t> find_pkg_key_by_dirname(const std::string& dirname) const;

    std::string db_path;
};

}  // namespace vorn::table_pathindex_pathentry_access
