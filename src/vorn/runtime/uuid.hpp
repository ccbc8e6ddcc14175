#pragma once
#include <string>
#include <string_view>

namespace vorn::runtime {
// A time-based (version 1) UUID in its 36-character lower-case text form.
std::string uuid1();
// True for the 36-character text form of a UUID (hex digits, hyphens at 8, 13, 18, 23):
// the only run identifiers that may become path components.
bool is_uuid_text(std::string_view text);
}  // namespace vorn::runtime
