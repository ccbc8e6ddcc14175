/*
 * Tests Regex options and match groups. With dotall, "." matches a newline; with multiline, "^"
 * matches after a newline; with extended, whitespace in the pattern is ignored.
 */
#include "vorn/runtime/regex.hpp"

#include <gtest/gtest.h>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {
namespace {

TEST(Regex, OptionsChangeDotAnchorsAndLayout) {
    const std::string text = "a: 1\nb: 2\n";
    EXPECT_FALSE(Regex("1.b").search(text));
    EXPECT_TRUE(Regex("1.b", {.dotall = true}).search(text));
    EXPECT_FALSE(Regex("^b").search(text));
    EXPECT_TRUE(Regex("^b", {.multiline = true}).search(text));
    EXPECT_FALSE(Regex("a: 1").search("a:1"));
    EXPECT_TRUE(Regex("a: 1", {.extended = true}).search("a:1"));
}

TEST(Regex, GroupsOfFirstMatchLazyAndUnset) {
    // The lazy .*? stops at the first newline, so group 1 is " one". The (z) branch takes no part,
    // so group 2 reads as empty. size counts group 0 and both groups.
    const auto match = Regex(R"(x:(.*?)\n|(z))", {.dotall = true}).search("x: one\nx: two\n");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->size(), 3u);
    EXPECT_EQ(match->group(0), "x: one\n");
    EXPECT_EQ(match->group(1), " one");
    EXPECT_EQ(match->group(2), "");
    EXPECT_THROW(match->group(3), std::out_of_range);
}

TEST(Regex, BadPatternIsValueError) {
    EXPECT_THROW(Regex("(unclosed"), ValueError);
}

}  // namespace
}  // namespace vorn::runtime
