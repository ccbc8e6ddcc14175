#include "vorn/runtime/text.hpp"

#include <gtest/gtest.h>

namespace vorn::runtime {
namespace {

TEST(Text, StripAndSplitFollowWhitespaceRules) {
    EXPECT_EQ(strip("  a b \n"), "a b");
    EXPECT_EQ(strip("xxaxx", "x"), "a");
    EXPECT_EQ(split("  a \t b\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(split("   ").empty());
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("a=b=c", "=", 1), (std::vector<std::string>{"a", "b=c"}));
    EXPECT_EQ(rsplit("a-b-c", "-", 1), (std::vector<std::string>{"a-b", "c"}));
    EXPECT_EQ(splitlines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Text, ListFormQuotesLikeTheResultsDo) {
    EXPECT_EQ(list_repr({}), "[]");
    EXPECT_EQ(list_repr({"ldconfig", "-p"}), "['ldconfig', '-p']");
    EXPECT_EQ(repr("it's"), "\"it's\"");
    EXPECT_EQ(repr("a'\"b"), "'a\\'\"b'");
    EXPECT_EQ(repr("tab\there\\"), "'tab\\there\\\\'");
}

TEST(Text, PathJoinRestartsAtAbsoluteComponents) {
    EXPECT_EQ(path_join("/opt/x", "output"), "/opt/x/output");
    EXPECT_EQ(path_join("/var/log/", "a.log"), "/var/log/a.log");
    EXPECT_EQ(path_join("/a", "/b", "c"), "/b/c");
    EXPECT_EQ(path_join("a", ""), "a/");
    EXPECT_EQ(basename("/a/b.txt"), "b.txt");
    EXPECT_EQ(dirname("/a/b.txt"), "/a");
}

TEST(Text, PercentFormatFillsPlaceholdersInOrder) {
    EXPECT_EQ(percent_format("%s has %d, 100%%", "pkg", 3), "pkg has 3, 100%");
    EXPECT_EQ(percent_format("no args %s"), "no args %s");
}

TEST(Text, InvalidUtf8IsReplacedNotDropped) {
    EXPECT_EQ(to_valid_utf8("ok \xff end"), "ok \xEF\xBF\xBD end");
    EXPECT_EQ(to_valid_utf8("\xc3\xa9"), "\xc3\xa9");
    EXPECT_EQ(to_valid_utf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vorn::runtime
