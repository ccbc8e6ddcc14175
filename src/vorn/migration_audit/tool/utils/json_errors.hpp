#pragma once
// Errors about JSON files that say which file, what was expected and what was found,
// instead of the parser's internal account or a bare key name. load_json_file raises
// them for text the parser refuses.
#include <exception>
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::utils {

// Raises, from inside a handler, the BaseCustomException for a JSON document of path that
// the parser refused or whose content was not what its reader expected (a value of
// another type, a missing key).
[[noreturn]] void raise_json_error(const std::string& path, const std::exception& error);

// The member key of an object read from path; `where` says which object ("the top
// object", "the record of bash"). A missing member or a non-object raises a
// BaseCustomException naming the file, what was expected and what was found.
const runtime::Json& json_member(const runtime::Json& object, const std::string& key,
                                 const std::string& path,
                                 const std::string& where = "the top object");

}  // namespace vorn::utils
