#pragma once
// Advice recorded for a changed function of a source library ("api_advice" table).
#include <cstdint>
#include <string>

#include "vorn/migration_audit/database/db_model/api_advice.hpp"

namespace vorn::table_api_advice_access {

class TableApiAdviceAccess {
  public:
    explicit TableApiAdviceAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // suggestion_details of the first matching row; "" when none matches or it is null.
    std::string get_api_advice(std::int64_t so_id, const std::string& function_name) const;

    std::string db_path;
};

}  // namespace vorn::table_api_advice_access
