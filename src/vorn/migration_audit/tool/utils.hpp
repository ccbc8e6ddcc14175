#pragma once
// Stand-in for vorn.migration_audit.tool.utils, which the platform normally provides.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::utils {

// The suffix of the temporary file that save_data_to_json_file writes beside path.
inline constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
// Writes data as JSON (four-space indent, ASCII escapes) to path, replacing the file.
void save_data_to_json_file(const std::string& path, const runtime::Json& data);
// Takes the members of a JSON object one at a time, in order.
using JsonMemberWriter = std::function<void(const std::string& name, const runtime::Json& value)>;
// Writes a JSON object as save_data_to_json_file writes it, one member at a time: `members`
// hands each to the writer when its turn comes, so that the values of an object too large
// to hold whole need never be in memory together.
void save_members_to_json_file(const std::string& path,
                               const std::function<void(const JsonMemberWriter&)>& members);
// stem + suffix when save_data_to_json_file can write a file of that name (its temporary
// name must fit the file-name limit too); otherwise stem cut short at a character boundary
// and followed by "~" and the first 16 hex digits of the SHA-256 of stem, so that long
// names that share their beginning stay apart.
std::string writable_file_name(const std::string& stem, const std::string& suffix);
// Reads a JSON file; a missing file raises runtime::FileNotFoundError and text the parser
// refuses a BaseCustomException naming the file (tool/utils/json_errors.hpp).
runtime::Json load_json_file(const std::string& path);

// Path of a distribution's repository database ("primary" or "filelists") in the
// knowledge base: <DATABASE_PATH>/<os_name>/<arch>/<kind>/<kind>.sqlite. Raises
// BaseCustomException when the knowledge base holds no directory for os_name.
std::string get_db_path(const std::string& os_name, const std::string& arch,
                        const std::string& kind);
// Raises BaseCustomException naming what and name when name could not stand as one folder
// of the knowledge base: when it holds "/" or a NUL character, or is "." or "..".
void require_knowledge_base_name(const std::string& what, const std::string& name);
// The same layout below another knowledge-base root.
std::string get_db_path_in(const std::string& database_root, const std::string& os_name,
                           const std::string& arch, const std::string& kind);

// Applies dir_mode to every directory and file_mode to every file below path, path included.
void recurse_chmod(const std::string& path, mode_t dir_mode, mode_t file_mode);

// "bash-4.2.46-34.el7.x86_64.rpm" -> "bash-4.2.46-34.el7.x86_64"; other names unchanged.
std::string remove_rpm_after_package_name(const std::string& name);
// Adds ".rpm" unless the name already ends with it; an empty name stays empty.
std::string add_rpm_after_package_name(const std::string& name);

// Every regular file below root, depth first, in name order.
std::vector<std::string> walk_dir(const std::string& root);

// The distribution name as the knowledge base keys it: ID followed by VERSION_ID from
// os-release, for example "rhel8.6"; "" when the file names neither.
std::string get_os_name_from_etc_os_release(const std::string& os_release_path = "/etc/os-release");
// On CentOS, "centos" followed by the major and minor release of centos-release, for
// example "centos7.9"; "" on any other system.
std::string process_local_os_name_centos(const std::string& release_path = "/etc/centos-release");

// The [section] key value of an INI file; "" when the file, section or key is missing.
std::string read_config(const std::string& path, const std::string& section,
                        const std::string& key);

}  // namespace vorn::utils
