#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::origin_lib_delta {

class SoDiff;
using BaseModel = root_store_schema::DeclarativeBase<SoDiff>;

// A row of the knowledge base's "so_diff" table: one interface difference of one function
// between a source and a destination library.
class SoDiff : public BaseModel {
    VORN_ROW_CLASS(SoDiff)
    VORN_INTEGER_COLUMN(0, so_diff_id)
    VORN_INTEGER_COLUMN(1, src_so_id)
    VORN_INTEGER_COLUMN(2, target_so_id)
    VORN_TEXT_COLUMN(3, change_type)
    VORN_TEXT_COLUMN(4, file)
    VORN_TEXT_COLUMN(5, function_name)
    VORN_TEXT_COLUMN(6, src_function)
    VORN_TEXT_COLUMN(7, target_function)
    VORN_TEXT_COLUMN(8, change)
};

}  // namespace vorn::origin_lib_delta
