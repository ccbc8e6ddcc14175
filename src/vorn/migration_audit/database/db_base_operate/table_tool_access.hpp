#pragma once
// Which package ships a command, from the knowledge base's command table.
#include <optional>
#include <string>

namespace vorn::table_tool_access {

class TableToolAccess {
  public:
    explicit TableToolAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // pkg_name of the first row whose command equals `cmd`, as stored; "" when no row
    // records the command, no value when that row's pkg_name is null.
    std::optional<std::string> find_pkg_name_by_cmd(const std::string& cmd) const;

    std::string db_path;
};

}  // namespace vorn::table_tool_access
