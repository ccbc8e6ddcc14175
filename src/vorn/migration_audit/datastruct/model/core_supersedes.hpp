#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"
#include "vorn/migration_audit/datastruct/model/dependency_columns.hpp"

namespace vorn::core_supersedes {

class CoreSupersedes;
using BaseModel = root_store_schema::DeclarativeBase<CoreSupersedes>;

// One Obsoletes entry of a package ("obsoletes" table of a primary database). Every column is part
// of the key, so identical stored rows read as one.
class CoreSupersedes : public BaseModel {
    VORN_ROW_CLASS(CoreSupersedes)
    VORN_DEPENDENCY_COLUMNS
};

}  // namespace vorn::core_supersedes
