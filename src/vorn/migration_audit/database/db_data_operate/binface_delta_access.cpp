/*
 * Resolves a library name to its id and package in the source and destination so_id databases,
 * fetches the merged differences between the two ids from the pair database, and appends each
 * group's advice. to_json lays the result out as a three-element array.
 */
#include "vorn/migration_audit/database/db_data_operate/binface_delta_access.hpp"

#include "vorn/migration_audit/database/db_base_operate/table_api_advice_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_lib_key_access.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::binface_delta_access {

using logs::LOG;
using table_api_advice_access::TableApiAdviceAccess;
using table_lib_delta_access::TableLibDeltaAccess;
using table_lib_key_access::TableLibKeyAccess;
namespace sql = runtime::sql;

runtime::Json AbiDiffInfo::to_json() const {
    runtime::Json entries = runtime::Json::array();
    for (const auto& entry : diff_entries) {
        runtime::Json row = runtime::Json::array();
        // Each value is converted on its own, so a null stays JSON null.
        for (const auto& value : entry) row.push_back(sql::to_json(value));
        entries.push_back(std::move(row));
    }
    return runtime::Json::array({src_package, target_package, std::move(entries)});
}

std::pair<bool, AbiDiffInfo> BinfaceDeltaAccess::search_abi_diff_info(
    const std::string& so_name, const std::string& double_os_src_path,
    const std::string& double_os_target_path, const std::string& double_os_src_target_path) {
    AbiDiffInfo info;
    // Either side gives (-1, "") when its distribution lists no non-i686 package for the library.
    const auto [src_id, src_pkg] =
        TableLibKeyAccess(double_os_src_path).find_real_so_id_and_pkg_name_by_so_name(so_name);
    const auto [target_id, target_pkg] =
        TableLibKeyAccess(double_os_target_path).find_real_so_id_and_pkg_name_by_so_name(so_name);
    info.src_package = src_pkg;
    info.target_package = target_pkg;
    // A library listed on only one side still goes on, querying with -1 as the missing id.
    if (src_id == -1 && target_id == -1) return {false, std::move(info)};

    // Differences and advice both live in the pair database, so the same path serves both lookups.
    auto entries =
        TableLibDeltaAccess(double_os_src_target_path).find_diff_info_by_so_id(src_id, target_id);
    const TableApiAdviceAccess advice_access(double_os_src_target_path);
    for (auto& entry : entries) {
        std::string advice;
        try {
            // Advice is looked up by the source id and the group's function name at element 2; a
            // null name asks for "".
            advice = advice_access.get_api_advice(src_id, sql::as_text(entry.at(2)).value_or(""));
        } catch (const sql::DatabaseError& error) {
            LOG.debug(error.what());
            advice.clear();
        }
        // Advice is appended after all difference texts, so it is always the last element of an
        // entry.
        entry.emplace_back(std::move(advice));
    }
    info.diff_entries = std::move(entries);
    return {true, std::move(info)};
}

}  // namespace vorn::binface_delta_access
