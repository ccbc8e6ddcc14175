#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::origin_lib_key {

class SoId;
using BaseModel = root_store_schema::DeclarativeBase<SoId>;

// A row of the knowledge base's "so_id" table: which package ships a shared library, and
// the number by which the pair database names that library.
class SoId : public BaseModel {
    VORN_ROW_CLASS(SoId)
    VORN_INTEGER_COLUMN(0, so_id)
    VORN_TEXT_COLUMN(1, pkg_name)
    VORN_TEXT_COLUMN(2, repo)
    VORN_TEXT_COLUMN(3, so_name)
    VORN_INTEGER_COLUMN(4, real_so_id)
};

}  // namespace vorn::origin_lib_key
