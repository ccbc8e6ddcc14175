/*
 * Looks up the package that ships a command, taking the first matching row of the command table.
 */
#include "vorn/migration_audit/database/db_base_operate/table_tool_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/database/db_model/command.hpp"

namespace vorn::table_tool_access {

using db_model::command::Command;
using table_store_link::TableStoreLink;

std::optional<std::string> TableToolAccess::find_pkg_name_by_cmd(const std::string& cmd) const {
    TableStoreLink link(db_path);
    const auto row = link.enter().first(Command::query().only({"pkg_name"}).equal("command", cmd));
    // No row gives an empty string, while a null pkg_name in a found row gives no value.
    if (!row) return std::string();
    return runtime::sql::as_text(row->front());
}

}  // namespace vorn::table_tool_access
