#pragma once
// The attributes one check run shares across its subsystems: which distributions it
// compares, on which architecture, and where their repository databases lie.
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::shared_trait {

class SharedTrait {
public:
    SharedTrait() = default;

    // True when every path exists; false at the first that does not.
    static bool _check_paths(const std::vector<std::string>& paths);

    // Stores the inputs, derives the four database paths (through get_db_path, whose
    // BaseCustomException passes through) and the pair directory, and tells whether
    // all five exist.
    bool set_config(const std::string& src_os_name, const std::string& target_os_name, const std::string& os_arch,
                    bool batch);
    void set_hardware_config(const std::string& target_os_name);

    std::string src_os_name;
    std::string target_os_name;
    std::string os_arch;
    std::string src_os_primary_path;
    std::string target_os_primary_path;
    std::string src_os_filelists_path;
    std::string target_os_filelists_path;
    std::string source_file_dir;
    runtime::Json src_os_file_content = runtime::Json::object();
    runtime::Json target_os_file_content = runtime::Json::object();
    runtime::Json diff_os_file_content = runtime::Json::object();
    bool batch = false;
};

// The one instance of the process.
extern SharedTrait& shared_trait;

}  // namespace vorn::shared_trait
