#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::core_paths {

class CorePaths;
using BaseModel = root_store_schema::DeclarativeBase<CorePaths>;

// One path a package carries ("files" table of a primary database). Every column is part of
// the key, so identical stored rows read as one.
class CorePaths : public BaseModel {
    VORN_ROW_CLASS(CorePaths)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, name)
    VORN_TEXT_COLUMN(2, type)
};

}  // namespace vorn::core_paths
