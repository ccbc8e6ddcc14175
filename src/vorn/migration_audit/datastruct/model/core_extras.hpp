#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::core_extras {

class CoreExtras;
using BaseModel = root_store_schema::DeclarativeBase<CoreExtras>;

// One Supplements entry of a package ("supplements" table of a primary database). Every column is
// part of the key, so identical stored rows read as one.
class CoreExtras : public BaseModel {
    VORN_ROW_CLASS(CoreExtras)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, name)
    VORN_TEXT_COLUMN(2, flags)
    VORN_TEXT_COLUMN(3, epoch)
    VORN_TEXT_COLUMN(4, version)
    VORN_TEXT_COLUMN(5, release)
};

}  // namespace vorn::core_extras
