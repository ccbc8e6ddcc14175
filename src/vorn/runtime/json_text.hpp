#pragma once
// JSON values and their text layout. Objects keep the order in which keys were first
// set, and the writer lays text out the way the result files have always looked:
// ", " and ": " separators, non-ASCII escaped as \uXXXX (surrogate pairs above the
// basic plane), floats in shortest round-trip form.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vorn::runtime {

using Json = nlohmann::ordered_json;

struct DumpOptions {
    int indent = -1;  // < 0: one line
    bool ensure_ascii = true;
    bool sort_keys = false;
    // Separators; when left empty they follow the indent: ", " on one line, "," with an
    // indent, and ": " between key and value.
    std::string item_separator;
    std::string key_separator = ": ";
    // With an indent: the nesting depth at which the value stands, so that its lines line
    // up with those of an enclosing value written in pieces of its own.
    std::size_t depth = 0;
};

std::string dumps(const Json& value, const DumpOptions& options = {});
// The text of dumps handed to sink in consecutive pieces, so that the text of a large value
// is never whole in memory.
void dump_to(const Json& value, const DumpOptions& options,
             const std::function<void(std::string_view)>& sink);

// The deepest nesting of arrays and objects that loads accepts: far beyond any file the
// system writes, and shallow enough that no recursive walk over a value can exhaust the
// stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses JSON text; a syntax error raises nlohmann::json::parse_error, nesting deeper than
// kMaxJsonDepth raises ValueError naming source (the file the text comes from).
Json loads(const std::string& text, const std::string& source = "JSON text");

// A float the way the results write it: 1.0, 0.1, 1e-05, 1e+16.
std::string float_text(double value);

}  // namespace vorn::runtime
