#include "vorn/runtime/json_text.hpp"

#include <gtest/gtest.h>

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

TEST(JsonText, EscapesNonAsciiWithSurrogatePairsUnlessAsked) {
    const Json value = "\xc3\xa9 \xf0\x9f\x98\x80 \"q\"\n\x01";
    EXPECT_EQ(dumps(value), R"("\u00e9 \ud83d\ude00 \"q\"\n\u0001")");
    EXPECT_EQ(dumps(value, {.ensure_ascii = false}), "\"\xc3\xa9 \xf0\x9f\x98\x80 \\\"q\\\"\\n\\u0001\"");
}

TEST(JsonText, FloatsInShortestRoundTripForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e-05, "1e-05"}, {1e16, "1e+16"},
        {123456789012345.0, "123456789012345.0"}, {0.0001, "0.0001"}, {1.5e300, "1.5e+300"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(float_text(value), text) << text;
}

}  // namespace
}  // namespace vorn::runtime
