#pragma once
// How the interface of one shared library differs between the source and the destination
// distribution, which package ships it on each side, and the advice for each changed
// function.
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/database/db_base_operate/table_lib_delta_access.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::binface_delta_access {

// One changed function group: change type, file, function name, source and target
// function, further difference texts, and last the advice ("" when none).
using DiffEntry = table_lib_delta_access::MergedDiffRow;

struct AbiDiffInfo {
    std::string src_package;     // "" when the source distribution does not list the library
    std::string target_package;  // likewise for the destination
    std::vector<DiffEntry> diff_entries;

    // [source package, destination package, [entries...]]
    runtime::Json to_json() const;
};

class BinfaceDeltaAccess {
  public:
    // Found unless the library is listed on neither side. Database errors of the advice
    // lookup are logged at debug level and give "" as the advice; others pass through.
    static std::pair<bool, AbiDiffInfo> search_abi_diff_info(
        const std::string& so_name, const std::string& double_os_src_path,
        const std::string& double_os_target_path, const std::string& double_os_src_target_path);
};

}  // namespace vorn::binface_delta_access
