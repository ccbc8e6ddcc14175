#include "vorn/migration_audit/component/decompress/root_inflater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "inflate_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::root_inflater {
namespace {

using inflate_test::cwd;
using testing::ElementsAre;

// An extractor whose "unpacking" program is chosen by the test.
class ProgramInflater : public RootInflater {
  public:
    explicit ProgramInflater(std::vector<std::string> program) { cmd = std::move(program); }
    void _verify(const std::string&, const std::string&) override {}
};

TEST(RootInflater, BaseRefusesWithItsLimitsAndLeavesTheWorkingDirectory) {
    testkit::TempDir dest;
    testkit::LogCapture logs;
    RootInflater base;
    EXPECT_EQ(base.max_file_count, 500000);
    EXPECT_EQ(base.max_size, 5368709120);
    EXPECT_TRUE(base.cmd.empty());
    const std::string before = cwd();
    try {
        base.decompress("/nowhere/x.tar.gz", dest.str());
        FAIL() << "no error";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "This function must be overridden");
    }
    EXPECT_EQ(cwd(), before);
    EXPECT_THAT(logs.messages(), ElementsAre("max file size: 5368709120, max file count: 500000"));
}

TEST(RootInflater, RunsInsideTheDestinationWithOnlyTheCurrentSource) {
    testkit::TempDir dest;
    ProgramInflater touch({"touch"});
    const std::string before = cwd();
    touch.decompress("first", dest.str());
    touch.decompress("second", dest.str());
    EXPECT_TRUE(std::filesystem::exists(dest / "first"));
    EXPECT_TRUE(std::filesystem::exists(dest / "second"));
    EXPECT_THAT(touch.cmd, ElementsAre("touch"));
    EXPECT_EQ(cwd(), before);
}

TEST(RootInflater, FailedOrMissingProgramIsAnErrorAndTheDirectoryIsRestored) {
    testkit::TempDir dest;
    const std::string before = cwd();
    ProgramInflater failing({"false"});
    try {
        failing.decompress("/data/a.bz2", dest.str());
        FAIL() << "no error";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "Decompress /data/a.bz2 failed");
    }
    EXPECT_EQ(cwd(), before);

    ProgramInflater missing({"vorn-no-such-unpacker"});
    EXPECT_THROW(missing.decompress("a.bz2", dest.str()), runtime::FileNotFoundError);
    EXPECT_EQ(cwd(), before);

    EXPECT_THROW(failing.decompress("a.bz2", (dest / "absent").string()),
                 runtime::FileNotFoundError);
    EXPECT_EQ(cwd(), before);
}

}  // namespace
}  // namespace vorn::root_inflater
