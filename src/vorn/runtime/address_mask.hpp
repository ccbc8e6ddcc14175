#pragma once
#include <string>

namespace vorn::runtime {

// The text with the password of a "scheme://user:password@host" address replaced by
// "******", for log lines and messages; other text is returned unchanged.
std::string mask_address(const std::string& text);

}  // namespace vorn::runtime
