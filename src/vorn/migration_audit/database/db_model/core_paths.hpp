#pragma once
// Stand-in for vorn.migration_audit.database.db_model.core_paths, which the platform normally
// provides.
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::db_model::core_paths {

class CorePaths;
using BaseModel = root_store_schema::DeclarativeBase<CorePaths>;

// A row of the "files" table of a repository primary database: one path a package
// carries. Every column is part of the key.
class CorePaths : public BaseModel {
    VORN_ROW_CLASS(CorePaths)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, name)
    VORN_TEXT_COLUMN(2, type)
};

}  // namespace vorn::db_model::core_paths
