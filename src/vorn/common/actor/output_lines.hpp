#pragma once
// How program output is cut into log records: the line boundaries of Unicode text and the
// trimming of the white space around each line.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::actor::detail {

// Lines of UTF-8 text without their ends. A line ends at "\n", "\r", "\r\n", "\v", "\f",
// the separators 0x1C to 0x1E, U+0085, U+2028 and U+2029. No empty line follows a final end.
std::vector<std::string> output_lines(std::string_view text);

// text without the Unicode white space at its start and end.
std::string strip_unicode_space(std::string_view text);

}  // namespace vorn::actor::detail
