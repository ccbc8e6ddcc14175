#include "vorn/runtime/json_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {
namespace {

TEST(JsonText, OneLineLayoutKeepsInsertionOrderAndSeparators) {
    Json value;
    value["b"] = 1;
    value["a"] = Json::array({true, nullptr, "x"});
    value["c"] = Json::object();
    EXPECT_EQ(dumps(value), R"({"b": 1, "a": [true, null, "x"], "c": {}})");
    EXPECT_EQ(dumps(value, {.sort_keys = true}), R"({"a": [true, null, "x"], "b": 1, "c": {}})");
}

TEST(JsonText, IndentedLayoutUsesCommaAtLineEnds) {
    Json value;
    value["k"] = Json::array({1, 2});
    EXPECT_EQ(dumps(value, {.indent = 4}), "{\n    \"k\": [\n        1,\n        2\n    ]\n}");
}

// A value written at a depth is the text it has inside an enclosing value.
TEST(JsonText, ValueAtADepthLinesUpWithItsEnclosingValue) {
    const Json inner = {{"k", Json::array({1, Json::object({{"x", nullptr}})})}, {"e", {}}};
    const Json outer = Json::array({inner});
    EXPECT_EQ(dumps(outer, {.indent = 4}),
              "[\n    " + dumps(inner, {.indent = 4, .depth = 1}) + "\n]");
    EXPECT_EQ(dumps(inner, {.depth = 3}), dumps(inner));
}

TEST(JsonText, EscapesNonAsciiWithSurrogatePairsUnlessAsked) {
    const Json value = "\xc3\xa9 \xf0\x9f\x98\x80 \"q\"\n\x01";
    EXPECT_EQ(dumps(value), R"("\u00e9 \ud83d\ude00 \"q\"\n\u0001")");
    EXPECT_EQ(dumps(value, {.ensure_ascii = false}),
              "\"\xc3\xa9 \xf0\x9f\x98\x80 \\\"q\\\"\\n\\u0001\"");
}

// Escapes in the middle of long plain runs, at their ends, back to back, and the byte
// 0x7f, which stays as it is.
TEST(JsonText, EscapesBetweenPlainRuns) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", R"("plain text")"},     {"\"\"", R"("\"\"")"},
        {"a\\b\tc\x1f", R"("a\\b\tc\u001f")"}, {"x\x7fy", "\"x\x7fy\""},
        {"/usr/lib\n", R"("/usr/lib\n")"},     {"ends \xc3", R"("ends \ufffd")"},
    };
    for (const auto& [text, written] : cases) EXPECT_EQ(dumps(Json(text)), written) << written;
}

// Handed over in pieces, the text is the one dumps gives, whatever the layout.
TEST(JsonText, PiecesMakeTheSameTextAsDumps) {
    Json value = Json::object();
    for (int i = 0; i < 5000; ++i) {
        value["package-" + std::to_string(4999 - i)] = Json::array(
            {"/usr/share/doc/\"" + std::to_string(i) + "\"", i, 0.5, nullptr, Json::object()});
    }
    for (const DumpOptions& options :
         {DumpOptions{}, DumpOptions{.indent = 4}, DumpOptions{.sort_keys = true}}) {
        std::string joined;
        int pieces = 0;
        dump_to(value, options, [&](std::string_view piece) {
            joined += piece;
            ++pieces;
        });
        EXPECT_EQ(joined, dumps(value, options));
        EXPECT_GT(pieces, 1);
    }
}

// A long text goes out in pieces of the usual size, never whole: plain, escaped, or both.
TEST(JsonText, LongTextsGoOutInPieces) {
    const std::string plain(1 << 20, 'x');
    const std::string escaped(1 << 18, '\x01');
    std::string mixed;
    for (int i = 0; i < 20000; ++i) mixed += "plain text \"quoted\"\n\xc3\xa9 ";
    for (const std::string& text : {plain, escaped, mixed}) {
        const Json value = Json::array({"short", text, Json::object({{"k", text}})});
        std::string joined;
        std::size_t largest = 0;
        dump_to(value, {.indent = 4}, [&](std::string_view piece) {
            joined += piece;
            largest = std::max(largest, piece.size());
        });
        EXPECT_TRUE(joined == dumps(value, {.indent = 4}));
        EXPECT_LT(largest, 256u << 10);
    }
}

TEST(JsonText, FloatsInShortestRoundTripForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1.0"},       {0.1, "0.1"},         {-2.5, "-2.5"},
        {1e-05, "1e-05"},   {1e16, "1e+16"},      {123456789012345.0, "123456789012345.0"},
        {0.0001, "0.0001"}, {1.5e300, "1.5e+300"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(float_text(value), text) << text;
}

std::string nested(const std::string& open, const std::string& close, std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

// Text from another machine may nest as deep as it likes; the reader refuses it past the
// limit with the source's name instead of running out of stack.
TEST(JsonText, NestingIsLimitedWithTheSourceNamed) {
    struct Case {
        std::string open, close;
        std::size_t levels;  // per repetition
    };
    const Case cases[] = {{"[", "]", 1}, {"{\"a\": ", "}", 1}, {"[{\"k\": ", "}]", 2}};
    for (const auto& [open, close, levels] : cases) {
        const std::string limit = nested(open, close, kMaxJsonDepth / levels);
        EXPECT_EQ(dumps(loads(limit)), limit) << open;
        for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{100000}}) {
            try {
                loads(nested(open, close, depth), "/x/base_info.json");
                ADD_FAILURE() << open << " at " << depth << " accepted";
            } catch (const ValueError& error) {
                EXPECT_THAT(error.what(), testing::HasSubstr("/x/base_info.json")) << open;
            }
        }
    }
    EXPECT_THROW(loads("[1, ]"), nlohmann::json::parse_error);
    EXPECT_THROW(loads("[1] x"), nlohmann::json::parse_error);
}

// An object that grows after a member of full depth: the member is moved, never copied
// level by level, and a repeated key keeps its first place with the last value.
TEST(JsonText, ObjectsKeepFirstPlaceAndLastValueOfARepeatedKey) {
    const std::string deep = nested("[", "]", kMaxJsonDepth - 1);
    std::string text = "{\"deep\": " + deep;
    for (int i = 0; i < 100; ++i) text += ", \"k" + std::to_string(i) + "\": " + std::to_string(i);
    text += "}";
    const Json value = loads(text);
    EXPECT_EQ(value.size(), 101u);
    EXPECT_EQ(dumps(value["deep"]), deep);
    EXPECT_EQ(dumps(loads(R"({"b": 1, "a": 2, "b": {"c": 3}})")), R"({"b": {"c": 3}, "a": 2})");
    EXPECT_EQ(dumps(loads(R"({"a": 1, "b": 2, "a": 3, "c": {"a": 0, "a": []}, "a": 5, "b": [6]})")),
              R"({"a": 5, "b": [6], "c": {"a": []}})");
}

// Values built in code have no depth limit; writing them needs no deep stack.
TEST(JsonText, WritesValuesOfAnyDepth) {
    constexpr std::size_t depth = 200000;
    Json root = Json::array();
    Json* at = &root;
    for (std::size_t i = 1; i < depth; ++i)
        at = &at->emplace_back(Json::object({{"k", Json::array()}}))["k"];
    const std::string text = dumps(root);
    EXPECT_EQ(text.size(), 2 + (depth - 1) * std::string(R"({"k": []})").size());
    EXPECT_EQ(text.substr(0, 12), R"([{"k": [{"k")");
    const std::string indented = dumps(loads(R"([{"a": [1, {}], "b": []}])"), {.indent = 2});
    EXPECT_EQ(indented, "[\n  {\n    \"a\": [\n      1,\n      {}\n    ],\n    \"b\": []\n  }\n]");
}

}  // namespace
}  // namespace vorn::runtime
