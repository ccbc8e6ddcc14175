#include "vorn/migration_audit/database/db_model/core_paths.hpp"

namespace vorn::db_model::core_paths {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& CorePaths::declaration() {
    static const runtime::sql::Table table{
        "files",
        {
            Column{"pkgKey", ColumnType::Integer, true, false},
            Column{"name", ColumnType::Text, true, false},
            Column{"type", ColumnType::Text, true, false},
        },
    };
    return table;
}

}  // namespace vorn::db_model::core_paths
