/*
 * Declares the "files" table with pkgKey, name and type at positions 0 to 2, the positions the
 * header's column accessors read; it is built once, on the first call.
 */
#include "vorn/migration_audit/datastruct/model/core_paths.hpp"

namespace vorn::core_paths {

const runtime::sql::Table& CorePaths::declaration() {
    using runtime::sql::Column;
    using runtime::sql::ColumnType;
    static const runtime::sql::Table table{
        "files",
        {
            Column{"pkgKey", ColumnType::Integer, true},
            Column{"name", ColumnType::Text, true},
            Column{"type", ColumnType::Text, true},
        },
    };
    return table;
}

}  // namespace vorn::core_paths
