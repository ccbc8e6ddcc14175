#pragma once
// Readers of the operator settings in the upgrade configuration file, each with the
// validation its setting needs, and the path tests they are built from. A rejected
// setting is logged and gives an empty result; only a file that is not valid INI text
// raises (IniParseError).
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/actor/ini_file.hpp"

namespace vorn::actor {

// The value of one option of one section; "" when the file cannot be read or the section
// or option is missing. Never creates the file.
std::string get_item_value(const std::string& path, const std::string& item,
                           const std::string& option);

bool is_file_readable(const std::string& path);

// The directory where the backup is stored, normalised; "" when none is usable.
std::string get_store_path(const std::string& vorn_conf);
// The directories to back up (at least the default ones), or an empty list.
std::vector<std::string> get_back_up_directory(const std::string& vorn_conf);
// The directories left out of the backup; a rejected entry ends the list before it.
std::vector<std::string> get_exclude_directory(const std::string& vorn_conf);
// "high_impact" or "low_impact"; no value when the setting is missing or unknown.
std::optional<std::string> get_check_level(const std::string& vorn_conf);
// The command-line setting as written; no value when it is missing or blank.
std::optional<std::string> get_cmdline(const std::string& vorn_conf);

// True when the root is reached within 20 parent steps.
bool is_dir_depth_legal(const std::string& dir_name);
// Textual test: sub_path is parent_path or lies below it (blanks at the ends ignored).
bool is_sub_directory(const std::string& sub_path, const std::string& parent_path);
bool is_store_path_excluded(const std::string& store_path,
                            const std::vector<std::string>& exclude_dir);

}  // namespace vorn::actor
