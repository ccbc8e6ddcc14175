/*
 * Declares the "command" table behind Command rows: three columns, listed in the order that
 * matches the positions the header's accessors read.
 */
#include "vorn/migration_audit/database/db_model/command.hpp"

namespace vorn::db_model::command {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& Command::declaration() {
    static const runtime::sql::Table table{
        "command",
        {
            Column{"command_id", ColumnType::Integer, true, false},
            Column{"command", ColumnType::Text, false, false},
            Column{"pkg_name", ColumnType::Text, false, false},
        },
    };
    return table;
}

}  // namespace vorn::db_model::command
