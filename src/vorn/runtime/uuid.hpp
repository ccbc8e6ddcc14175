#pragma once
#include <string>

namespace vorn::runtime {
// A time-based (version 1) UUID in its 36-character lower-case text form.
std::string uuid1();
}  // namespace vorn::runtime
