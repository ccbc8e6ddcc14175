#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"
#include "vorn/migration_audit/datastruct/model/dependency_columns.hpp"

namespace vorn::core_needs {

class CoreNeeds;
using BaseModel = root_store_schema::DeclarativeBase<CoreNeeds>;

// One Requires entry of a package ("requires" table of a primary database). `pre` is
// kept as stored (createrepo_c writes "TRUE" or "FALSE"). Every column is part of
// the key, so identical stored rows read as one.
class CoreNeeds : public BaseModel {
    VORN_ROW_CLASS(CoreNeeds)
    VORN_DEPENDENCY_COLUMNS
    VORN_VALUE_COLUMN(6, pre)
};

}  // namespace vorn::core_needs
