/*
 * Looks up the stored advice text for one function of one source library, opening a fresh session
 * per call.
 */
#include "vorn/migration_audit/database/db_base_operate/table_api_advice_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_api_advice_access {

using api_advice::ApiAdvice;
using table_store_link::TableStoreLink;

std::string TableApiAdviceAccess::get_api_advice(std::int64_t so_id,
                                                 const std::string& function_name) const {
    TableStoreLink link(db_path);
    // Only the first matching row counts; if several rows share the id and function name, the
    // database's order decides which one.
    const auto row = link.enter().first(ApiAdvice::query()
                                            .only({"suggestion_details"})
                                            .equal("src_so_id", so_id)
                                            .equal("function_name", function_name));
    if (!row) return "";
    // A matching row with null suggestion_details also gives "", so callers cannot tell it from no
    // row.
    return runtime::sql::as_text(row->front()).value_or("");
}

}  // namespace vorn::table_api_advice_access
