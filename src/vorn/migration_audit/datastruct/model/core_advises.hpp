#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"
#include "vorn/migration_audit/datastruct/model/dependency_columns.hpp"

namespace vorn::core_advises {

class CoreAdvises;
using BaseModel = root_store_schema::DeclarativeBase<CoreAdvises>;

// One Recommends entry of a package ("recommends" table of a primary database). Every column is
// part of the key, so identical stored rows read as one.
class CoreAdvises : public BaseModel {
    VORN_ROW_CLASS(CoreAdvises)
    VORN_DEPENDENCY_COLUMNS
};

}  // namespace vorn::core_advises
