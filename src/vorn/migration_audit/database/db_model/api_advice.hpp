#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::api_advice {

class ApiAdvice;
using BaseModel = root_store_schema::DeclarativeBase<ApiAdvice>;

// A row of the knowledge base's "api_advice" table: advice for a changed function.
class ApiAdvice : public BaseModel {
    VORN_ROW_CLASS(ApiAdvice)
    VORN_INTEGER_COLUMN(0, suggestion_id)
    VORN_INTEGER_COLUMN(1, src_so_id)
    VORN_TEXT_COLUMN(2, function_name)
    VORN_TEXT_COLUMN(3, suggestion_details)
};

}  // namespace vorn::api_advice
