#pragma once
// Errors about JSON files that say which file, what was expected and what was found,
// instead of the parser's internal account or a bare key name. load_json_file raises
// them for text the parser refuses.
#include <exception>
#include <string>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::utils {

// Raises, from inside a handler, the BaseCustomException for a JSON document of path that
// the parser refused or whose content was not what its reader expected (a value of
// another type, a missing key).
[[noreturn]] void raise_json_error(const std::string& path, const std::exception& error);

// Runs read (which reads what was loaded from path) and reports a value of another type,
// a missing key or a value it refuses as an error of the file.
template <typename Read>
auto read_json_content(const std::string& path, Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const nlohmann::json::exception& e) {
        raise_json_error(path, e);
    } catch (const runtime::KeyError& e) {
        raise_json_error(path, e);
    } catch (const runtime::TypeError& e) {
        raise_json_error(path, e);
    } catch (const runtime::ValueError& e) {
        raise_json_error(path, e);
    }
}

// Raises the BaseCustomException for an object read from path that lacks the member key;
// `where` says which object ("the top object", "the record of bash").
[[noreturn]] void raise_missing_member(const std::string& path, const std::string& key,
                                       const std::string& where);

// The member key of an object read from path; `where` says which object ("the top
// object", "the record of bash"). A missing member or a non-object raises a
// BaseCustomException naming the file, what was expected and what was found.
const runtime::Json& json_member(const runtime::Json& object, const std::string& key,
                                 const std::string& path,
                                 const std::string& where = "the top object");

}  // namespace vorn::utils
