#pragma once
// The printed form in which log lines show lists and maps: ['a', 1], {'key': True},
// None for the absent value.
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::runtime {

std::string printed_form(const Json& value);

}  // namespace vorn::runtime
