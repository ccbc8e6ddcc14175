#include "vorn/runtime/rpm_version.hpp"

#include <gtest/gtest.h>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {
namespace {

using Parts = VersionParts;

TEST(RpmVersion, SplitVersionCutsRunsAndDropsTrailingZeros) {
    struct Case {
        std::optional<std::string_view> text;
        Parts parts;
    };
    const Case cases[] = {
        {"1.0", {"1"}},
        {"1.0.0", {"1"}},
        {"1.00", {"1", "00"}},
        {"0", {}},
        {"0.0", {}},
        {"", {}},
        {std::nullopt, {}},
        {"1.2rc1", {"1", "2", "rc", "1"}},
        {"5.1.8_p2", {"5", "1", "8", "p", "2"}},
        {"1..2", {"1", "2"}},
        {"2.0a", {"2", "0", "a"}},
        {"1~rc1", {"1", "~rc", "1"}},
        {"-+_.", {}},
        {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_version(c.text), c.parts) << (c.text ? *c.text : "<absent>");
    }
}

TEST(RpmVersion, ParseVersionTakesFirstColonThenFirstDash) {
    struct Case {
        std::string_view text;
        VersionMap map;
    };
    const Case cases[] = {
        {"1:2.3-4.el7", {{"1"}, {"2", "3"}, {"4", "el", "7"}}},
        {"2.3", {{}, {"2", "3"}, {}}},
        {"0:1.0-1", {{}, {"1"}, {"1"}}},
        {"1:2:3", {{"1"}, {"2"}, {}}},
        {"1.0-1-2", {{}, {"1"}, {"1"}}},
        {"1-2:3-4", {{"1", "2"}, {"3"}, {"4"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.map) << c.text;
}

TEST(RpmVersion, ParseRequireSplitsAtTheLastOperatorOfTheFirstLine) {
    struct Case {
        std::string_view text;
        ParsedRequire parsed;
    };
    const Case cases[] = {
        {"glibc >= 2.17", {"glibc", ">=", {{}, {"2", "17"}, {}}}},
        {"perl(Foo) = 1:1.2-3", {"perl(Foo)", "=", {{"1"}, {"1", "2"}, {"3"}}}},
        {"libfoo.so.1()(64bit)", {"libfoo.so.1()(64bit)", "", {}}},
        {"foo>=1.0", {"foo>=1.0", "", {}}},
        {"a = b = 1", {"a = b", "=", {{}, {"1"}, {}}}},
        {"foo  >= 1.0", {"foo ", ">=", {{}, {"1"}, {}}}},
        {"foo != 1.0", {"foo", "!=", {{}, {"1"}, {}}}},
        {"a < = 1", {"a <", "=", {{}, {"1"}, {}}}},
        {"a <= 1", {"a", "<=", {{}, {"1"}, {}}}},
        {"a\t>\t2", {"a", ">", {{}, {"2"}, {}}}},
        // The version ends at the line feed; later lines take no part.
        {"libfoo >= 1.2\nlibfoo >= 9.9", {"libfoo", ">=", {{}, {"1", "2"}, {}}}},
        // The blank before the operator may be the line feed that ends the first line.
        {"foo\n>= 3", {"foo", ">=", {{}, {"3"}, {}}}},
        {"x = ", {"x", "=", {}}},
        {"", {"", "", {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_require(c.text), c.parsed) << c.text;
    EXPECT_FALSE(match_require("bare-name").has_value());
    EXPECT_EQ(match_require("libfoo >= 1:2.3-4")->version, (VersionMap{{"1"}, {"2", "3"}, {"4"}}));
}

TEST(RpmVersion, SinglePartComparisonTable) {
    struct Case {
        std::string_view target, symbol, src;
        bool is_equal, is_satisfying;
    };
    const Case cases[] = {
        {"007", "=", "7", true, true},
        {"a", ">", "1", false, false},
        {"1", ">", "a", false, true},
        {"a", "<=", "1", false, true},
        {"2", "!=", "3", false, false},
        {"2", "", "2", true, false},
        {"B", "<", "a", false, true},
        {"rc", "<", "rcx", false, true},
        {"~", "<", "z", false, true},  // a tilde sorts before anything
        // Digit runs far beyond any machine integer still compare by value.
        {"123456789012345678901234567890", ">", "123456789012345678901234567889", false, true},
        {"0000000000000000000000000000001", "=", "1", true, true},
        {"99999999999999999999", "<", "100000000000000000000", false, true},
        {"", "<", "a", false, true},
    };
    for (const auto& c : cases) {
        PartVerdict v = compare_single_version(c.target, c.symbol, c.src);
        EXPECT_EQ(v.is_equal, c.is_equal) << c.target << c.symbol << c.src;
        EXPECT_EQ(v.is_satisfying, c.is_satisfying) << c.target << c.symbol << c.src;
    }
}

TEST(RpmVersion, CompareVersionTable) {
    struct Case {
        std::string_view target, symbol, src;
        bool holds;
    };
    const Case cases[] = {
        {"1.0", ">", "1", true},  // a zero segment still counts
        {"1.00", "=", "1", false},
        {"1.00", ">", "1", true},
        {"1.01", "=", "1.1", true},
        {"1.10", ">", "1.9", true},
        {"2.0", "<", "10", true},
        {"1a", ">", "1", true},
        {"1.a", "<", "1.1", true},
        {"1a", "<", "1b", true},
        {"B", "<", "a", true},
        {"1.0-1.el7", ">", "1.0-1", true},
        {"1.0-1", "=", "1.0", true},  // the release only counts on both sides
        {"1.0", "<", "1.0-1", true},
        {"1:1.0", ">", "2.0", true},
        {"0:1.0", "=", "1.0", true},
        // Without a version nothing rules a match out; "0" is a version.
        {"", "=", "", true},
        {"", ">=", "", true},
        {"", "<=", "", true},
        {"0", "=", "0", true},
        {"0", ">", "0", false},
        {"1.0", "!=", "2.0", false},
        {"1.0", "", "1.0", true},
        {"2.17", ">=", "2.17", true},
        {"2.17", ">", "2.17", false},
        {"2.28", ">=", "2.17", true},
        {"1:2.3-4", "<=", "1:2.3-4", true},
        {"18446744073709551617", ">", "18446744073709551616", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_version(parse_version(c.target), c.symbol, parse_version(c.src)), c.holds)
            << "'" << c.target << "' " << c.symbol << " '" << c.src << "'";
    }
}

TEST(RpmVersion, InfoOutputGivesTheInstalledVersion) {
    const std::string with_epoch =
        "Name        : bash\nEpoch       : 2\nVersion     : 5.1.8\nRelease     : 6.el9\n"
        "Architecture: x86_64\nDescription :\nVersion: 9 in the text\n";
    EXPECT_EQ(parse_rpm_info_version(with_epoch),
              (VersionMap{{"2"}, {"5", "1", "8"}, {"6", "el", "9"}}));
    const std::string without_epoch = "Name        : a\nVersion     : 1.0\nRelease     : 3\n";
    EXPECT_EQ(parse_rpm_info_version(without_epoch), (VersionMap{{}, {"1"}, {"3"}}));
    // A field needs its line feed; the text after the last colon of the line counts.
    EXPECT_EQ(parse_rpm_info_version("Version: 1.2"), VersionMap{});
    EXPECT_EQ(parse_rpm_info_version("Version x: y: 4.5\n").version, (Parts{"4", "5"}));
    EXPECT_EQ(parse_rpm_info_version(""), VersionMap{});
}

TEST(RpmVersion, PackageNamePartNeedsNameVersionAndRelease) {
    EXPECT_EQ(package_name_part("demo-tools-2.4-1.el8.x86_64"), "demo-tools");
    EXPECT_EQ(package_name_part("demo-2.4-1.src.rpm"), "demo");
    EXPECT_FALSE(package_name_part("demo-2.4").has_value());
    EXPECT_FALSE(package_name_part("demo").has_value());
    EXPECT_FALSE(package_name_part("-1-2").has_value());
}

TEST(RpmVersion, JsonFormKeepsKeyOrderAndRejectsMissingKeys) {
    VersionMap map{{"1"}, {"2", "3"}, {"el", "9"}};
    Json json = map.to_json();
    EXPECT_EQ(json.dump(), R"({"epoch":["1"],"version":["2","3"],"release":["el","9"]})");
    EXPECT_EQ(VersionMap::from_json(json), map);
    EXPECT_THROW(VersionMap::from_json(Json::parse(R"({"epoch":[],"version":[]})")), KeyError);
    EXPECT_THROW(VersionMap::from_json(Json::parse(R"({"epoch":[],"version":"1","release":[]})")),
                 TypeError);
}

}  // namespace
}  // namespace vorn::runtime
