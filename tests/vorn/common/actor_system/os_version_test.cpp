/*
 * Tests compare_os_version, which takes two OS version texts and returns one of the COMPARE_*
 * codes, logging its verdict at INFO or a parse error at ERROR. The tests expect the comparison to
 * rest on a release token that begins with a capital V. A table of pairs pins how that token is
 * read, a log test pins the verdict text, and a failure test pins what happens when either side
 * has no such token.
 */
#include "vorn/common/actor/os_version.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"

namespace vorn::actor {
namespace {

using logger::Level;

// The table expects: V10 newer than V2 as numbers; text before the token (X, Y) and after it (SP1,
// SP2) not counted; only the first V token counted (V1 of V1_V9 against V2); a bare V older than
// V1; V01 equal to V1; R10 newer than R9; an added R2 newer than none; and B newer than A.
TEST(CompareOsVersion, ReleaseTokensCompareTheirNumbersAsNumbers) {
    struct Case {
        std::string first, second;
        int expected;
    };
    const std::vector<Case> cases = {
        {"Srv_V10_SP1", "Srv_V2_SP1", COMPARE_FST_NEWER_THAN_SND},
        {"Srv_V2_SP1", "Srv_V10_SP1", COMPARE_FST_ODLER_THAN_SND},
        {"X_V1_SP1", "Y_V1_SP2", COMPARE_FST_EUQAL_SND},
        {"V1_V9", "A_V2", COMPARE_FST_ODLER_THAN_SND},
        {"A_V", "A_V1", COMPARE_FST_ODLER_THAN_SND},
        {"V3", "V3", COMPARE_FST_EUQAL_SND},
        {"a__V1", "V01", COMPARE_FST_EUQAL_SND},
        {"S_V1R10", "S_V1R9", COMPARE_FST_NEWER_THAN_SND},
        {"S_V1R2", "S_V1", COMPARE_FST_NEWER_THAN_SND},
        {"S_V9B", "S_V9A", COMPARE_FST_NEWER_THAN_SND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_os_version(c.first, c.second), c.expected) << c.first << " " << c.second;
}

TEST(CompareOsVersion, VerdictIsLoggedWithTheWholeTexts) {
    testkit::LogCapture log;
    // Each verdict is logged as "current OS version <first> <newer than|older than|equal>
    // <second>", with the texts whole and not only their tokens.
    compare_os_version("Srv_V10_SP1", "Srv_V2_SP1");
    compare_os_version("Srv_V2", "Srv_V10");
    compare_os_version("X_V1_SP1", "Y_V1_SP2");
    EXPECT_EQ(log.at(Level::INFO),
              (std::vector<std::string>{"current OS version Srv_V10_SP1 newer than Srv_V2_SP1",
                                        "current OS version Srv_V2 older than Srv_V10",
                                        "current OS version X_V1_SP1 equal Y_V1_SP2"}));
}

TEST(CompareOsVersion, FailsWithoutAReleaseToken) {
    testkit::LogCapture log;
    // A lowercase v is not a release token, so the parse error names both texts.
    EXPECT_EQ(compare_os_version("Srv_v1", "Srv_V1"), COMPARE_VERSION_FAILED);
    // An empty text on either side gets the shorter "OS version error" instead.
    EXPECT_EQ(compare_os_version("", "Srv_V1"), COMPARE_VERSION_FAILED);
    EXPECT_EQ(compare_os_version("Srv_V1", ""), COMPARE_VERSION_FAILED);
    EXPECT_EQ(log.at(Level::ERROR),
              (std::vector<std::string>{"can't prase OS version from Srv_v1, Srv_V1",
                                        "OS version error", "OS version error"}));
}

}  // namespace
}  // namespace vorn::actor
