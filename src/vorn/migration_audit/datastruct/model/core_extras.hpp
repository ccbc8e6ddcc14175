#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"
#include "vorn/migration_audit/datastruct/model/dependency_columns.hpp"

namespace vorn::core_extras {

class CoreExtras;
using BaseModel = root_store_schema::DeclarativeBase<CoreExtras>;

// One Supplements entry of a package ("supplements" table of a primary database). Every column is
// part of the key, so identical stored rows read as one.
class CoreExtras : public BaseModel {
    VORN_ROW_CLASS(CoreExtras)
    VORN_DEPENDENCY_COLUMNS
};

}  // namespace vorn::core_extras
