/*
 * Fetches the so_diff rows for one source and target library id pair, then folds rows that share
 * change type, file and function name into one growing row. The helpers turn null or empty texts
 * into grouping parts and placeholders.
 */
#include "vorn/migration_audit/database/db_base_operate/table_lib_delta_access.hpp"

#include <tuple>
#include <unordered_map>

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_lib_delta_access {

using origin_lib_delta::SoDiff;
using table_store_link::TableStoreLink;
namespace sql = runtime::sql;

namespace {

// Every missing field contributes the same text, so rows lacking the same field group.
std::string key_part(const sql::Value& value) {
    // A stored text "None" gives the same key part as a null field.
    return sql::as_text(value).value_or("None");
}

// True only for text that is non-null and has at least one character.
bool has_text(const sql::Value& value) {
    const auto text = sql::as_text(value);
    return text && !text->empty();
}

// Keeps present text as is and turns null or "" into "", so the source and target columns of a
// merged row are never null.
sql::Value text_or_empty(const sql::Value& value) {
    return has_text(value) ? value : sql::Value(std::string());
}

}  // namespace

// Example: two rows of a group with targets "g1","g2" and changes "c1","" end as [type, file,
// name, src, "g1", "g1", "c1", "g2"].
std::vector<MergedDiffRow> TableLibDeltaAccess::_merge_diff_info(
    const std::vector<sql::Row>& diff_info) {
    std::vector<MergedDiffRow> merged;
    std::unordered_map<std::string, std::size_t> position_of_key;
    for (const auto& row : diff_info) {
        const auto& [change_type, file, function_name, src_function, target_function, change] =
            std::tie(row.at(0), row.at(1), row.at(2), row.at(3), row.at(4), row.at(5));
        // For instance, ("add","a.h","f") gives "add-a.h-f" and a null file gives "add-None-f".
        const std::string key =
            key_part(change_type) + "-" + key_part(file) + "-" + key_part(function_name);
        // emplace inserts only for a new key; for a repeat it returns the existing entry, so
        // it->second is the group's index either way, and merged.size() is the index the new row
        // is about to take.
        auto [it, added] = position_of_key.emplace(key, merged.size());
        if (added) {
            merged.push_back({change_type, file, function_name, text_or_empty(src_function),
                              text_or_empty(target_function)});
        }
        // Every row, the group's first included, appends its non-empty target function and change,
        // so the first target also appears after the five fixed fields.
        auto& entry = merged[it->second];
        if (has_text(target_function)) entry.push_back(target_function);
        if (has_text(change)) entry.push_back(change);
    }
    return merged;
}

std::vector<MergedDiffRow> TableLibDeltaAccess::find_diff_info_by_so_id(
    std::int64_t src_so_id, std::int64_t target_so_id) const {
    TableStoreLink link(db_path);
    const auto rows = link.enter().all(SoDiff::query()
                                           .only({"change_type", "file", "function_name",
                                                  "src_function", "target_function", "change"})
                                           .equal("src_so_id", src_so_id)
                                           .equal("target_so_id", target_so_id));
    // Rows arrive in the database's order, which fixes both the group order and the order of
    // appended texts.
    return _merge_diff_info(rows);
}

}  // namespace vorn::table_lib_delta_access
