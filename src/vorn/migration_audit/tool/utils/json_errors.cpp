/*
 * Turns failures met while reading a JSON file into BaseCustomException messages that name the
 * file. raise_json_error strips the parser's tag from the text and tells a syntax error apart from
 * content of the wrong shape. json_member and raise_missing_member report a member that is absent,
 * or whose container is not an object, together with where it was expected.
 */
#include "vorn/migration_audit/tool/utils/json_errors.hpp"

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::utils {

void raise_json_error(const std::string& path, const std::exception& error) {
    std::string detail = error.what();
    // Tested before the tag is cut off, because the tag is what marks a syntax error.
    const bool syntax = detail.starts_with("[json.exception.parse_error.");
    // The parser's own tag ("[json.exception.type_error.302] ") tells the reader nothing.
    if (detail.starts_with("[json.exception.")) {
        const auto end = detail.find("] ");
        // For example, "[json.exception.type_error.302] type must be string" becomes "type must be
        // string".
        if (end != std::string::npos) detail = detail.substr(end + 2);
    }
    // A KeyError's text carries only the key, so it gets a lead-in.
    if (dynamic_cast<const runtime::KeyError*>(&error)) detail = "missing key " + detail;
    // Some readers name the file themselves.
    if (detail.starts_with(path + ": ")) detail = detail.substr(path.size() + 2);
    throw BaseCustomException(
        path + (syntax ? " is not valid JSON: " : " does not hold what was expected: ") + detail,
        std::current_exception());
}

void raise_missing_member(const std::string& path, const std::string& key,
                          const std::string& where) {
    throw BaseCustomException(path + ": expected the key \"" + key + "\" in " + where +
                              ", found none");
}

const runtime::Json& json_member(const runtime::Json& object, const std::string& key,
                                 const std::string& path, const std::string& where) {
    if (!object.is_object()) {
        throw BaseCustomException(path + ": expected " + where + " to be a JSON object holding \"" +
                                  key + "\", found " + object.type_name());
    }
    const auto found = object.find(key);
    // raise_missing_member always throws, so *found is reached only for a key that is present.
    if (found == object.end()) raise_missing_member(path, key, where);
    return *found;
}

}  // namespace vorn::utils
