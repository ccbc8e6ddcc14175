// Suites for the test of the test programs' main: fixtures that cannot be built, one
// that can, and a case that skips itself.
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class ThrowingFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() { throw std::runtime_error("createrepo_c exited with 1"); }
};

TEST_F(ThrowingFixture, CaseBuiltOnIt) {}
TEST_F(ThrowingFixture, SecondCaseBuiltOnIt) {}

class AssertingFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() { FAIL() << "rpmbuild made no package"; }
};

TEST_F(AssertingFixture, CaseBuiltOnIt) {}

class SoundFixture : public testing::Test {
  protected:
    static void SetUpTestSuite() {}
};

TEST_F(SoundFixture, Passes) {}
TEST_F(SoundFixture, SkipsItself) {
    GTEST_SKIP() << "not for this machine";
}

}  // namespace
