#pragma once
// The boolean expression of a supplements text, over judged tokens: each capability
// replaced by whether the planned set provides it.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::pkg_audit {

// A judged token: a truth value, or a bracket or operator word.
struct Term {
    std::string kind;  // "value", "(", ")", "and" or "or"
    bool value = false;
};

// expression := conjunction ("or" conjunction)*; conjunction := operand ("and" operand)*;
// operand := value | "(" expression ")". No value when the terms do not form one
// expression, or nest brackets deeper than kMaxDepth: repository metadata is outside
// input, and no real supplements text comes near that depth.
class SupplementExpression {
  public:
    static constexpr std::size_t kMaxDepth = 64;

    explicit SupplementExpression(std::vector<Term> terms) : terms_(std::move(terms)) {}

    std::optional<bool> evaluate();
    // Why evaluate gave no value.
    const std::string& fault() const { return fault_; }

  private:
    std::optional<bool> expression();
    std::optional<bool> conjunction();
    std::optional<bool> operand();
    bool at(const char* kind_name) const;
    std::string kind() const;
    std::optional<bool> fail(std::string fault);

    std::vector<Term> terms_;
    std::size_t position_ = 0;
    std::size_t depth_ = 0;
    std::string fault_;
};

}  // namespace vorn::pkg_audit
