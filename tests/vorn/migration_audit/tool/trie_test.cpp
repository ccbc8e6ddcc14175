#include "vorn/migration_audit/tool/trie.hpp"

#include <gtest/gtest.h>

namespace vorn::trie {
namespace {

TEST(Trie, WholeNamesOnly) {
    Trie trie;
    EXPECT_FALSE(trie.search("a"));
    EXPECT_EQ(trie.text(), "{}");
    trie.insert("a.b.c");
    EXPECT_TRUE(trie.search("a.b.c"));
    for (const char* other : {"a.b", "a.b.c.d", "A.b.c", "a", ""})
        EXPECT_FALSE(trie.search(other)) << other;
    EXPECT_EQ(trie.text(), R"({"a": {"b": {"c": {"record_end": true}}}})");
    trie.insert("a.b");
    EXPECT_TRUE(trie.search("a.b"));
    EXPECT_EQ(trie.text(), R"({"a": {"b": {"c": {"record_end": true}, "record_end": true}}})");
    trie.insert("a.b");
    EXPECT_EQ(trie.text(), R"({"a": {"b": {"c": {"record_end": true}, "record_end": true}}})");
}

TEST(Trie, EmptyComponentsAreComponents) {
    Trie trie;
    trie.insert("");
    EXPECT_TRUE(trie.search(""));
    EXPECT_EQ(trie.text(), R"({"": {"record_end": true}})");
    trie.insert("org.x.");
    EXPECT_TRUE(trie.search("org.x."));
    EXPECT_FALSE(trie.search("org.x"));
    trie.insert("\xc3\xa9t\xc3\xa9");
    EXPECT_NE(trie.text().find("\"\xc3\xa9t\xc3\xa9\""), std::string::npos);
}

TEST(Trie, ComponentSpelledLikeTheMarkerIsNotAnEnd) {
    Trie trie;
    trie.insert("a.record_end");
    EXPECT_TRUE(trie.search("a.record_end"));
    EXPECT_FALSE(trie.search("a"));
}

}  // namespace
}  // namespace vorn::trie
