/*
 * Declares the "so_id" table behind SoId rows, with five columns.
 */
#include "vorn/migration_audit/database/db_model/origin_lib_key.hpp"

namespace vorn::origin_lib_key {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& SoId::declaration() {
    // The order must match the header's positions: so_id at 0, pkg_name at 1, repo at 2, so_name
    // at 3 and real_so_id at 4.
    static const runtime::sql::Table table{
        "so_id",
        {
            Column{"so_id", ColumnType::Integer, true, false},
            Column{"pkg_name", ColumnType::Text, false, false},
            Column{"repo", ColumnType::Text, false, false},
            Column{"so_name", ColumnType::Text, false, false},
            Column{"real_so_id", ColumnType::Integer, false, false},
        },
    };
    return table;
}

}  // namespace vorn::origin_lib_key
