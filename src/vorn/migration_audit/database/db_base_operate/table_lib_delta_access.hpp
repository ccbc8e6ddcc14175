#pragma once
// The recorded interface differences between a source and a destination library ("so_diff"
// table), merged into one row per change type, file and function.
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/origin_lib_delta.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::table_lib_delta_access {

// change type, file, function name (as stored), source function, target function (""
// when empty), then each row's non-empty target function and change. Callers extend it.
using MergedDiffRow = std::vector<runtime::sql::Value>;

class TableLibDeltaAccess {
  public:
    explicit TableLibDeltaAccess(std::string db_path) : db_path(std::move(db_path)) {}

    // `diff_info` rows hold change_type, file, function_name, src_function,
    // target_function, change. Groups keep the order of their first rows.
    static std::vector<MergedDiffRow> _merge_diff_info(
        const std::vector<runtime::sql::Row>& diff_info);
    std::vector<MergedDiffRow> find_diff_info_by_so_id(std::int64_t src_so_id,
                                                       std::int64_t target_so_id) const;

    std::string db_path;
};

}  // namespace vorn::table_lib_delta_access
