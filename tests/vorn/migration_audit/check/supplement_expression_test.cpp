#include "vorn/migration_audit/check/pkg_audit/supplement_expression.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::pkg_audit {
namespace {

// Terms from a compact spelling: "1" and "0" are values, the rest brackets and words.
std::vector<Term> terms(const std::vector<std::string>& words) {
    std::vector<Term> out;
    for (const auto& word : words) {
        if (word == "1" || word == "0") {
            out.push_back({"value", word == "1"});
        } else {
            out.push_back({word});
        }
    }
    return out;
}

std::vector<std::string> nested(std::size_t depth) {
    std::vector<std::string> words(depth, "(");
    words.push_back("1");
    words.insert(words.end(), depth, ")");
    return words;
}

TEST(SupplementExpression, EvaluatesWithAndBeforeOr) {
    struct Case {
        std::vector<std::string> words;
        std::optional<bool> value;
    };
    const Case cases[] = {
        {{"1"}, true},
        {{"0", "or", "1", "and", "1"}, true},
        {{"1", "or", "0", "and", "0"}, true},
        {{"(", "1", "or", "0", ")", "and", "0"}, false},
        {{"(", "1"}, std::nullopt},
        {{"1", ")"}, std::nullopt},
        {{"and", "1"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SupplementExpression expression(terms(c.words));
        EXPECT_EQ(expression.evaluate(), c.value) << testing::PrintToString(c.words);
    }
}

// Brackets from a repository's metadata may nest as deep as the text is long; past the
// limit the expression has no value, instead of exhausting the stack.
TEST(SupplementExpression, DeepNestingIsRefused) {
    SupplementExpression at_limit(terms(nested(SupplementExpression::kMaxDepth)));
    EXPECT_EQ(at_limit.evaluate(), true);
    for (const std::size_t depth : {SupplementExpression::kMaxDepth + 1, std::size_t{100000}}) {
        SupplementExpression deep(terms(nested(depth)));
        EXPECT_EQ(deep.evaluate(), std::nullopt);
        EXPECT_THAT(deep.fault(), testing::HasSubstr("nested deeper than 64"));
    }
}

}  // namespace
}  // namespace vorn::pkg_audit
