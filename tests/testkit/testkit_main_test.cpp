// What ctest makes of a case whose suite fixture could not be built: ctest runs one case
// per process and counts it as skipped when its output shows "[  SKIPPED ]".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "vorn/migration_audit/component/command.hpp"

namespace vorn::testkit {
namespace {

using testing::HasSubstr;
using testing::Not;

enum class Verdict { Passed, Failed, Skipped };

struct CaseRun {
    std::string output;
    Verdict verdict;
};

// One case run the way ctest runs it, judged the way ctest judges it.
CaseRun run_case(const std::string& name) {
    const auto run = command::Command::run_single_cmd_status(
        {BROKEN_FIXTURE_PROBE, "--gtest_filter=" + name, "--gtest_also_run_disabled_tests"});
    if (run.out.find("[  SKIPPED ]") != std::string::npos) return {run.out, Verdict::Skipped};
    return {run.out, run.returncode == 0 ? Verdict::Passed : Verdict::Failed};
}

TEST(TestProgramMain, ACaseOfASuiteWhoseFixtureFailedFails) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"ThrowingFixture.CaseBuiltOnIt", "createrepo_c exited with 1"},
        {"ThrowingFixture.SecondCaseBuiltOnIt", "createrepo_c exited with 1"},
        {"AssertingFixture.CaseBuiltOnIt", "rpmbuild made no package"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CaseRun run = run_case(c.name);
        EXPECT_EQ(run.verdict, Verdict::Failed) << run.output;
        EXPECT_THAT(run.output, HasSubstr("[  FAILED  ] " + std::string(c.name)));
        EXPECT_THAT(run.output, HasSubstr(c.reason));
    }
}

TEST(TestProgramMain, SoundFixturesPassAndOwnSkipsStaySkips) {
    EXPECT_EQ(run_case("SoundFixture.Passes").verdict, Verdict::Passed);
    EXPECT_EQ(run_case("SoundFixture.SkipsItself").verdict, Verdict::Skipped);
}

TEST(TestProgramMain, AWholeRunWithABrokenFixtureFails) {
    const CaseRun run = run_case("ThrowingFixture.*:AssertingFixture.*:SoundFixture.Passes");
    EXPECT_EQ(run.verdict, Verdict::Failed) << run.output;
    EXPECT_THAT(run.output, HasSubstr("[  FAILED  ] 3 tests"));
    EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test"));
}

}  // namespace
}  // namespace vorn::testkit
