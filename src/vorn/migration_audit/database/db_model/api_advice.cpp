/*
 * Declares the "api_advice" table behind ApiAdvice rows: its name and four columns, in the order
 * whose positions the header's column accessors index.
 */
#include "vorn/migration_audit/database/db_model/api_advice.hpp"

namespace vorn::api_advice {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& ApiAdvice::declaration() {
    // Built once on the first call; every later call returns this same object.
    static const runtime::sql::Table table{
        "api_advice",
        {
            Column{"suggestion_id", ColumnType::Integer, true, false},
            Column{"src_so_id", ColumnType::Integer, false, false},
            Column{"function_name", ColumnType::Text, false, false},
            Column{"suggestion_details", ColumnType::Text, false, false},
        },
    };
    return table;
}

}  // namespace vorn::api_advice
