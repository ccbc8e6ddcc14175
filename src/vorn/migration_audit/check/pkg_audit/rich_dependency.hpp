#pragma once
// Rich (boolean) dependencies as RPM defines them: "(A and B)", "(A or B)", "(A with B)",
// "(A without B)", "(A if B)", "(A if B else C)", "(A unless B)", "(A unless B else C)",
// nested up to a depth no real package comes near.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::pkg_audit {

// A rich dependency nested deeper than RichDependency::kMaxDepth brackets.
class RichDependencyTooDeep : public BaseCustomException {
  public:
    using BaseCustomException::BaseCustomException;
};

struct RichDependency {
    enum class Kind { Simple, And, Or, With, Without, If, Unless };
    // Deeper nesting is refused: real packages use a few levels, and a crafted require of
    // thousands would otherwise cost memory and stack for nothing.
    static constexpr int kMaxDepth = 64;

    Kind kind = Kind::Simple;
    std::string text;                   // Simple: the require text, words joined by blanks
    std::vector<RichDependency> parts;  // And/Or/With: every operand; the others: A, B[, C]

    // The bracketed text parsed in one pass over it; no value when the operators are mixed
    // in a way RPM rejects or the brackets do not pair. Raises RichDependencyTooDeep for
    // nesting deeper than kMaxDepth.
    static std::optional<RichDependency> parse(std::string_view text);
    // Whether the text is one bracketed group, "(...)" with the brackets pairing.
    static bool is_rich(std::string_view text);
};

// RichDependency::parse for a require of the package pkg_name: a dependency nested too
// deep is refused with an error that names the package.
std::optional<RichDependency> parse_rich_require(std::string_view text,
                                                 const std::string& pkg_name);

}  // namespace vorn::pkg_audit
