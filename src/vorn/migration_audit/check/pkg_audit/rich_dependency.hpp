#pragma once
// Rich (boolean) dependencies as RPM defines them: "(A and B)", "(A or B)", "(A with B)",
// "(A without B)", "(A if B)", "(A if B else C)", "(A unless B)", "(A unless B else C)",
// nested to any depth.
#include <optional>
#include <string>
#include <vector>

namespace vorn::pkg_audit {

struct RichDependency {
    enum class Kind { Simple, And, Or, With, Without, If, Unless };

    Kind kind = Kind::Simple;
    std::string text;                   // Simple: the require text
    std::vector<RichDependency> parts;  // And/Or/With: every operand; the others: A, B[, C]

    // The body of "(...)" parsed; no value when the operators are mixed in a way RPM
    // rejects or the brackets do not pair.
    static std::optional<RichDependency> parse(const std::string& text);
    // Whether the text is one bracketed group, "(...)" with the brackets pairing.
    static bool is_rich(const std::string& text);
};

}  // namespace vorn::pkg_audit
