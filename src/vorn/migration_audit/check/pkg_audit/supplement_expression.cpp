/*
 * Evaluates a list of judged terms by recursive descent. expression handles "or", conjunction
 * handles "and" and operand reads a value or a bracketed expression, so "and" binds tighter than
 * "or". position_ walks the terms once from the front, and depth_ counts the brackets currently
 * open. On the first failure, fail keeps its message in fault_ and every level returns no value.
 */
#include "vorn/migration_audit/check/pkg_audit/supplement_expression.hpp"

#include <string>
#include <utility>

namespace vorn::pkg_audit {

std::optional<bool> SupplementExpression::evaluate() {
    const auto result = expression();
    // Terms left over after a whole expression fail. For [value, ")"], expression stops at
    // position 1 of 2, and the fault reads: unexpected ")".
    if (result && position_ != terms_.size()) return fail("unexpected \"" + kind() + "\"");
    return result;
}

std::optional<bool> SupplementExpression::expression() {
    auto left = conjunction();
    while (left && at("or")) {
        ++position_;
        const auto right = conjunction();
        if (!right) return std::nullopt;
        // The right side is parsed even when the left already decides the result, so a malformed
        // term later in the list still makes the whole evaluation fail.
        left = *left || *right;
    }
    return left;
}

std::optional<bool> SupplementExpression::conjunction() {
    auto left = operand();
    while (left && at("and")) {
        ++position_;
        const auto right = operand();
        if (!right) return std::nullopt;
        left = *left && *right;
    }
    return left;
}

std::optional<bool> SupplementExpression::operand() {
    if (position_ >= terms_.size()) return fail("an operand is missing at the end");
    if (at("value")) return terms_[position_++].value;
    if (!at("(")) return fail("an operand is expected where \"" + kind() + "\" stands");
    // Checked before the bracket is consumed, so at most kMaxDepth brackets are open at once and
    // the recursion stays bounded.
    if (depth_ == kMaxDepth)
        return fail("brackets nested deeper than " + std::to_string(kMaxDepth));
    ++position_;
    ++depth_;
    const auto inner = expression();
    --depth_;
    if (!inner) return std::nullopt;
    if (!at(")")) return fail("a \"(\" has no matching \")\"");
    ++position_;
    return inner;
}

bool SupplementExpression::at(const char* kind_name) const {
    return position_ < terms_.size() && terms_[position_].kind == kind_name;
}

std::string SupplementExpression::kind() const {
    return terms_[position_].kind;
}

std::optional<bool> SupplementExpression::fail(std::string fault) {
    // Only the first fault is kept; the outer levels that return after it cannot overwrite it.
    if (fault_.empty()) fault_ = std::move(fault);
    return std::nullopt;
}

}  // namespace vorn::pkg_audit
