// The version order and the dependency matching against RPM itself: each case is put to
// python3-rpm (rpm.labelCompare, rpm.ds) and to our rules, and the answers must agree.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/runtime/rpm_version.hpp"

namespace vorn::runtime {
namespace {

// Real version pairs: "0" releases, tildes, carets, missing and explicit epochs, letters,
// separators other than ".", leading zeros and trailing zero segments.
const std::vector<std::pair<std::string, std::string>> kOrderCases = {
    {"2.36-9", "2.36-0"},
    {"1:2.39.5-1", "1:2.39.5-0"},
    {"72.1-3", "72.1~rc-1"},
    {"2:1.02.185-2.nv1", "2:1.02.185-2.nv1~"},
    {"8.2-1", "8.2~beta-0"},
    {"1.0~rc1-1", "1.0~rc2-1"},
    {"1.0~~-1", "1.0~-1"},
    {"1.0~rc1-1", "1.0-1"},
    {"1.0^20230101-1", "1.0-1"},
    {"1.0^post1-1", "1.0.1-1"},
    {"1.0^post1-1", "1.0~rc1-1"},
    {"1.0-1", "1-1"},
    {"1.0.0-1", "1.0-1"},
    {"0:1.0-1", "1.0-1"},
    {"1:1.0-1", "2.0-1"},
    {"0:2.0-1", "1:1.0-1"},
    {"2.3a-1", "2.3-1"},
    {"2.3a-1", "2.3.1-1"},
    {"1.a-1", "1.1-1"},
    {"1.0a-1", "1.0.a-1"},
    {"5.1.8_p2-1", "5.1.8.p2-1"},
    {"1.2rc1-1", "1.2-1"},
    {"007-1", "7-1"},
    {"1.01-1", "1.1-1"},
    {"10-1", "9-1"},
    {"abc-1", "abd-1"},
    {"B-1", "a-1"},
    {"1.0+git-1", "1.0-1"},
    {"2.17-317.el7", "2.17-317.el7_9"},
    {"4.2.46-34.el7", "4.2.46-35.el7"},
    {"1.0-1.el8", "1.0-1.el8.1"},
    {"3.6.8-18.el8", "3.6.8-18.el8~1"},
    {"1.0", "1.0~rc"},
    {"1.0", "1.0^"},
    {"123456789012345678901234567890-1", "123456789012345678901234567889-1"},
};

// One dependency check, sent to the script as "match provided op required".
struct MatchCase {
    std::string provided;  // "-": a provide without version
    std::string op;
    std::string required;
};

// Each case must hold exactly when the script answers 1; versions with and without release, epoch
// 0, and an unversioned provide are mixed.
const std::vector<MatchCase> kMatchCases = {
    {"2.36-9", ">", "2.36-0"},
    {"1:2.39.5-1", ">", "1:2.39.5-0"},
    {"72.1-3", ">=", "72.1~rc-1"},
    {"2:1.02.185-2.nv1", ">=", "2:1.02.185-2.nv1~"},
    {"8.2-1", ">=", "8.2~beta-0"},
    {"2.36-9", ">", "2.36"},
    {"2.36-9", ">=", "2.36"},
    {"2.36-9", "<", "2.36"},
    {"2.36-9", "<=", "2.36"},
    {"2.36-9", "=", "2.36"},
    {"1.0", "=", "1.0-1"},
    {"1.0", ">", "1.0-1"},
    {"1.0", "<", "1.0-1"},
    {"-", ">=", "2.0"},
    {"-", "<", "1.0"},
    {"1.5-1", ">=", "1.0"},
    {"1.5-1", "<", "2.0"},
    {"2.5-1", "<", "2.0"},
    {"0:1.0-1", "=", "1.0-1"},
    {"1.0-1", "=", "0:1.0-1"},
    {"1:1.0-1", ">", "2.0"},
    {"1.0-1", "<", "1:0.5"},
    {"1.0-1", "=", "1-1"},
    {"1-1", ">=", "1.0"},
    {"1.0^git1-1", ">", "1.0"},
    {"1.0^git1-1", "<", "1.0.1"},
    {"1.0~rc1-1", "<", "1.0"},
    {"1.0~rc1-1", ">=", "1.0~rc1"},
    {"1.2a-1", ">", "1.2"},
    {"5.1-1", ">=", "5.1-0.rc1"},
    {"2.17-317.el7", ">=", "2.17-317.el7_9"},
    {"1.10-1", ">", "1.9"},
    {"1.1-1", "<=", "1.01"},
};

// All order lines, then all match lines, go into one file that the script reads once. Its answers
// are read back in the same order, so both lists must be walked in the order they were written.
TEST(RpmVersionOracle, OrderAndMatchingAreRpmsOwn) {
    std::string input;
    // None of these versions contains a space, so each space-separated line splits back into its
    // fields.
    for (const auto& [left, right] : kOrderCases) input += "order " + left + " " + right + "\n";
    for (const auto& c : kMatchCases)
        input += "match " + c.provided + " " + c.op + " " + c.required + "\n";
    testkit::TempDir dir;
    testkit::write_file(dir.path() / "cases", input);
    std::istringstream answers(testkit::shell(
        "/usr/bin/python3 '" + (testkit::source_dir() / "tests/data/rpm/rpm_oracle.py").string() +
        "' < '" + (dir.path() / "cases").string() + "'"));
    for (const auto& [left, right] : kOrderCases) {
        int rpm_order = 2;
        answers >> rpm_order;
        // Must equal the script's number exactly, so compare_evr has to use the same values for
        // less, equal and greater.
        const int ours = compare_evr(parse_version(left), parse_version(right));
        EXPECT_EQ(ours, rpm_order) << left << " against " << right;
        // The order is antisymmetric.
        EXPECT_EQ(compare_evr(parse_version(right), parse_version(left)), -rpm_order) << left;
    }
    for (const auto& c : kMatchCases) {
        int rpm_match = 2;
        answers >> rpm_match;
        // "-" stands for a provide with no version, passed as an empty VersionMap.
        const VersionMap provided = c.provided == "-" ? VersionMap{} : parse_version(c.provided);
        EXPECT_EQ(compare_version(provided, c.op, parse_version(c.required)), rpm_match == 1)
            << c.provided << " " << c.op << " " << c.required;
    }
    // A failed read sets failbit, which stays set, so this catches any answer missing anywhere in
    // the stream.
    ASSERT_TRUE(answers) << "python3-rpm gave fewer answers than cases";
}

// What RPM has no word for: the empty operator is an existence test, "!=" and unknown
// operators never hold.
TEST(RpmVersionOracle, OperatorsOutsideRpmsSet) {
    // An empty operator holds even though 1.0 is below 2.0.
    EXPECT_TRUE(compare_version(parse_version("1.0"), "", parse_version("2.0")));
    EXPECT_FALSE(compare_version(parse_version("1.0"), "!=", parse_version("2.0")));
    EXPECT_FALSE(compare_version(parse_version("1.0"), "=>", parse_version("1.0")));
}

}  // namespace
}  // namespace vorn::runtime
