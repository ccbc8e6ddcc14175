/*
 * Declares the "filelist" table behind PathindexPathentry rows, with four columns.
 */
#include "vorn/migration_audit/database/db_model/pathindex_pathentry.hpp"

namespace vorn::pathindex_pathentry {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& PathindexPathentry::declaration() {
    // The order must match the header's positions: pkgKey at 0, dirname at 1, filenames at 2 and
    // filetypes at 3.
    static const runtime::sql::Table table{
        "filelist",
        {
            Column{"pkgKey", ColumnType::Integer, true, false},
            Column{"dirname", ColumnType::Text, true, false},
            Column{"filenames", ColumnType::Text, true, false},
            Column{"filetypes", ColumnType::Text, true, false},
        },
    };
    return table;
}

}  // namespace vorn::pathindex_pathentry
