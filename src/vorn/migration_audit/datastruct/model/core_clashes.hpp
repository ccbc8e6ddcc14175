#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"
#include "vorn/migration_audit/datastruct/model/dependency_columns.hpp"

namespace vorn::core_clashes {

class CoreClashes;
using BaseModel = root_store_schema::DeclarativeBase<CoreClashes>;

// One Conflicts entry of a package ("conflicts" table of a primary database). Every column is part
// of the key, so identical stored rows read as one.
class CoreClashes : public BaseModel {
    VORN_ROW_CLASS(CoreClashes)
    VORN_DEPENDENCY_COLUMNS
};

}  // namespace vorn::core_clashes
