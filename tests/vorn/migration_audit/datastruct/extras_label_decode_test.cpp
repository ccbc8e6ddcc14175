/*
 * Tests the decoder that splits a package-requirement label into symbols:
 * `parser_supplements_name` yields package tokens, operators and grouping brackets, and
 * `_merge_symbol_name` joins runs of package tokens. Each table case is rendered through `shown`
 * and checked for paired brackets with `balanced`.
 */
#include "vorn/migration_audit/datastruct/extras_label_decode.hpp"

#include <gtest/gtest.h>

namespace vorn::extras_label_decode {
namespace {

// Package tokens in square brackets, others as their text, separated by single spaces.
std::string shown(const std::vector<Symbol>& symbols) {
    std::string out;
    for (const auto& symbol : symbols) {
        if (!out.empty()) out += " ";
        out +=
            symbol.name == ExtrasLabelDecoder::PKG_NAME ? "[" + symbol.value + "]" : symbol.value;
        // A non-package symbol must carry its text as both name and value, so a mismatch fails the
        // test even when the rendered string matches.
        if (symbol.name != ExtrasLabelDecoder::PKG_NAME) EXPECT_EQ(symbol.name, symbol.value);
    }
    return out;
}

// Counts "(" as +1 and ")" as -1. A negative running depth means a close came before its open, and
// a nonzero end means a group was left open; "( )" gives 1 then 0 and passes.
bool balanced(const std::vector<Symbol>& symbols) {
    int depth = 0;
    for (const auto& symbol : symbols) {
        depth += symbol.name == "(" ? 1 : symbol.name == ")" ? -1 : 0;
        if (depth < 0) return false;
    }
    return depth == 0;
}

TEST(ExtrasLabelDecoderTest, TokenTable) {
    // Only lowercase "and" and "or" split a group. Groups holding "if", "with" or "AND" stay one
    // package token. A group wrapping a single package loses its outer brackets, so "(A)" gives
    // "[A]" and "((A))" gives "[(A)]".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\n", ""},
        {"A", "[A]"},
        {"(A)", "[A]"},
        {"((A))", "[(A)]"},
        {"()", "[]"},
        {"(", "[(]"},
        {"F(x)", "[F(x)]"},
        {"(A and B)", "( [A] and [B] )"},
        {"(A >= V or B)", "( [A >= V] or [B] )"},
        {"A >= V", "[A >= V]"},
        {"A and B", "[A] and [B]"},
        {"(A and (B or C))", "( [A] and ( [B] or [C] ) )"},
        {"(A if B)", "( [A if B] )"},
        {"(A with B)", "( [A with B] )"},
        {"(A AND B)", "( [A AND B] )"},
        {"(F(x) and A)", "( [F(x)] and [A] )"},
        {"(A and)", "( [A and] )"},
        {"( A )", "( [ A ] )"},
        {"(A  \t and\n B)", "( [A] and [B] )"},
        // Nested groups: every grouping bracket is a token and the result pairs up.
        {"((A or B) and C)", "( ( [A] or [B] ) and [C] )"},
        {"(A) and B", "( [A] ) and [B]"},
        {"(A and F(x))", "( [A] and [F(x)] )"},
        {"(((A >= 1 or B) and C) or D)", "( ( ( [A >= 1] or [B] ) and [C] ) or [D] )"},
        {"((font(:lang=de) or B) and (C or pkgconfig(x)))",
         "( ( [font(:lang=de)] or [B] ) and ( [C] or [pkgconfig(x)] ) )"},
    };
    for (const auto& [input, expected] : cases) {
        const auto symbols = ExtrasLabelDecoder::parser_supplements_name(input);
        EXPECT_EQ(shown(symbols), expected) << input;
        EXPECT_TRUE(balanced(symbols)) << input;
    }
}

// Starting at index 0, `_merge_pkg_names` joins the package run at indexes 0 and 1 into "a ". The
// empty value still adds its joining space, and 1 is returned as the run's last index.
TEST(ExtrasLabelDecoderTest, MergeJoinsRunsWithOneSpace) {
    const std::vector<Symbol> symbols = {{"pkg", "a"}, {"pkg", ""}, {"or", "or"}, {"pkg", "b"}};
    const auto [first, last] = ExtrasLabelDecoder::_merge_pkg_names(symbols, 0);
    EXPECT_EQ(first.value, "a ");
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(shown(ExtrasLabelDecoder::_merge_symbol_name(symbols)), "[a ] or [b]");
    EXPECT_EQ(symbols[0].value, "a");  // the input is left as it was
}

}  // namespace
}  // namespace vorn::extras_label_decode
