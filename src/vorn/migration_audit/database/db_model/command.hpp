#pragma once
// Stand-in for vorn.migration_audit.database.db_model.command, which the platform normally
// provides.
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::db_model::command {

class Command;
using BaseModel = root_store_schema::DeclarativeBase<Command>;

// A row of the knowledge base's command table "command": which package file ships a
// command. Not the command runner.
class Command : public BaseModel {
    VORN_ROW_CLASS(Command)
    VORN_INTEGER_COLUMN(0, command_id)
    VORN_TEXT_COLUMN(1, command)
    VORN_TEXT_COLUMN(2, pkg_name)
};

}  // namespace vorn::db_model::command
