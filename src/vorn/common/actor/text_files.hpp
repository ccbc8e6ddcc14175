#pragma once
// Small plain-text files of the upgrade stages: key/value files read back as a map, the
// one-line kernel command line read as tokens, a sectioned key/value file written one
// line per call, and the removal of a directory tree.
//
// Key/value lines: a line that is empty, exactly "\n", or begins with "#" or "[" is
// skipped (nothing is trimmed first). Any other line is cut at each occurrence of the
// delimiter: the key is the text before the first (blanks kept), the value the text up to
// the second or to the end of the line, without "\n". A later line of the same key wins;
// the key keeps the place of its first line.
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::actor {

using KeyValueMap = nlohmann::ordered_map<std::string, std::string>;

// Parses the remaining lines of an open stream, which stays open. Raises
// std::out_of_range for a line without the delimiter, runtime::ValueError for an empty
// delimiter or text that is not UTF-8, runtime::OSError when reading fails.
KeyValueMap read_file_lines_to_dict(std::istream& filepath, std::string_view delim);
// The white-space separated tokens of the last line that is neither empty nor "\n".
std::vector<std::string> read_file_lines_to_list(std::istream& filepath);

// The same for a path, with "\r\n" and "\r" read as "\n". Every failure (missing path,
// not a regular file, unreadable, not UTF-8, malformed) is logged at error level and
// gives the empty result.
KeyValueMap read_file_to_dict(const std::string& filename, std::string_view delim);
std::vector<std::string> read_file_to_list(const std::string& filepath);

// The double-quoted value of keyname in a file of key="value" lines (the layout of
// /etc/os-release): the text between the first two double quotes, "redhat" for the ID
// "rhel". No value, after an error line, when the file gives no map, lacks the key, or
// the value holds no double quote.
std::optional<std::string> get_key_value_from_file(const std::string& path,
                                                   const std::string& keyname);

// Appending writers: each call adds one line to the end of the file, creating it with
// mode 0600 when missing. Values are written in their plain text form. Failures raise
// runtime::OSError.
void write_topic_to_file(const std::string& filename, const runtime::Json& topic);  // "[topic]"
void write_item_to_file(const std::string& filename, const runtime::Json& item_name,
                        const runtime::Json& item_content);  // "name=content"
void write_lines_to_file(const std::string& filename,
                         const runtime::Json& lines);  // the value, whole

// Deletes the directory tree at path (links inside are removed, never followed); does
// nothing when path is missing or not a directory. A path that is itself a symbolic link
// to a directory is refused with runtime::OSError. Failures raise runtime::OSError.
void remove_dir(const std::string& path);

}  // namespace vorn::actor
