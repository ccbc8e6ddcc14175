#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::core_clashes {

class CoreClashes;
using BaseModel = root_store_schema::DeclarativeBase<CoreClashes>;

// One Conflicts entry of a package ("conflicts" table of a primary database). Every column is part
// of the key, so identical stored rows read as one.
class CoreClashes : public BaseModel {
    VORN_ROW_CLASS(CoreClashes)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, name)
    VORN_TEXT_COLUMN(2, flags)
    VORN_TEXT_COLUMN(3, epoch)
    VORN_TEXT_COLUMN(4, version)
    VORN_TEXT_COLUMN(5, release)
};

}  // namespace vorn::core_clashes
