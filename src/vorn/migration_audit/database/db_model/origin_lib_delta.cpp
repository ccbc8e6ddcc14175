/*
 * Declares the "so_diff" table behind SoDiff rows.
 */
#include "vorn/migration_audit/database/db_model/origin_lib_delta.hpp"

namespace vorn::origin_lib_delta {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& SoDiff::declaration() {
    // Nine columns, so_diff_id at position 0 through change at 8. Their order must match the
    // positions in origin_lib_delta.hpp, because the accessors read values by index, not by name.
    static const runtime::sql::Table table{
        "so_diff",
        {
            Column{"so_diff_id", ColumnType::Integer, true, false},
            Column{"src_so_id", ColumnType::Integer, false, false},
            Column{"target_so_id", ColumnType::Integer, false, false},
            Column{"change_type", ColumnType::Text, false, false},
            Column{"file", ColumnType::Text, false, false},
            Column{"function_name", ColumnType::Text, false, false},
            Column{"src_function", ColumnType::Text, false, false},
            Column{"target_function", ColumnType::Text, false, false},
            Column{"change", ColumnType::Text, false, false},
        },
    };
    return table;
}

}  // namespace vorn::origin_lib_delta
