/*
 * Tests two helpers of the bundle fetcher. Command::run_single_cmd must return the exit status
 * together with the command's output. fetcher_utils::mv_files must move a folder's contents and
 * leave the source folder itself in place.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/command.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/utils.hpp"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using fetcher_command::Command;

TEST(FetcherCommand, ReportsExitCodeAndOutput) {
    // stdout and stderr come back together in one string, in the order the command wrote them.
    EXPECT_EQ(Command::run_single_cmd({"sh", "-c", "echo out; echo err >&2; exit 3"}),
              std::make_pair(3, std::string("out\nerr\n")));
    EXPECT_EQ(Command::run_single_cmd({"true"}, 10).first, 0);
    // A program that cannot be found is reported as 127, as a shell would report it.
    EXPECT_EQ(Command::run_single_cmd({"vorn-no-such-program"}).first, 127);
    // A limit of 1 against a five-second sleep must end the command without a zero status.
    EXPECT_NE(Command::run_single_cmd({"sleep", "5"}, 1).first, 0);
}

TEST(FetcherUtils, MovesEveryEntryAndKeepsTheSource) {
    testkit::TempDir dir;
    testkit::write_file(dir / "src" / "a.repo", "a");
    testkit::write_file(dir / "src" / "sub" / "b", "b");
    // An existing file at the destination is replaced by the moved one, and subfolders move along
    // with it.
    testkit::write_file(dir / "dest" / "a.repo", "old");
    EXPECT_TRUE(fetcher_utils::mv_files((dir / "src").string(), (dir / "dest").string()));
    EXPECT_EQ(testkit::read_file(dir / "dest" / "a.repo"), "a");
    EXPECT_TRUE(fs::exists(dir / "dest" / "sub" / "b"));
    EXPECT_TRUE(fs::is_empty(dir / "src"));
    // A missing source folder makes the move report false.
    EXPECT_FALSE(fetcher_utils::mv_files((dir / "missing").string(), (dir / "dest").string()));
}

}  // namespace
}  // namespace vorn
