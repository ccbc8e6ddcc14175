#pragma once
// The plain text form in which the library writes a caller's value into a text file:
// a string as it is, a number in decimal, an absent value as None, true and false as
// True and False, and a list or map in its printed form (['a', 1], {'k': 'v'}).
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::actor::detail {

std::string plain_text(const runtime::Json& value);

}  // namespace vorn::actor::detail
