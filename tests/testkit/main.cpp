// The main of every test program. A suite whose SetUpTestSuite failed would have its
// cases reported as skipped, and ctest counts skipped cases as no failure: a fixture
// that cannot be built (a broken rpmbuild or createrepo_c) would hide a whole suite.
// Each such case fails instead.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "testkit/sandbox.hpp"

namespace {

std::string failure_messages(const testing::TestResult& result) {
    std::string messages;
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.failed()) messages += std::string("\n") + part.message();
    }
    return messages;
}

class SuiteSetUpFailureFailsEachCase : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (suite == nullptr || !suite->ad_hoc_test_result().Failed()) return;
        ADD_FAILURE_AT(info.file(), info.line())
            << "the fixture of " << info.test_suite_name()
            << " could not be built:" << failure_messages(suite->ad_hoc_test_result());
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The trees the tests read, also for the scripts and programs they start.
    ::setenv("VORN_SOURCE_DIR", VORN_TEST_SOURCE_DIR, 0);
    ::setenv("VORN_BINARY_DIR", VORN_TEST_BINARY_DIR, 0);
    try {
        vorn::testkit::enter_sandbox();
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SuiteSetUpFailureFailsEachCase);
    return RUN_ALL_TESTS();
}
