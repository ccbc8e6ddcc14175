#include "vorn/runtime/run_folder_lock.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "testkit/testkit.hpp"
#include "testkit/waiting_child.hpp"

namespace vorn::runtime {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<void> locked_in_child(const fs::path& folder) {
    return std::make_shared<FolderLock>(folder.string());
}

// A folder is taken only when its lock file is there and no process holds the lock: the
// folder of a run killed outright. Every other folder stays: a run still going (in another
// process or in this one), a run that finished with it, a folder without a lock file
// (just made, or made by an older build), and whatever is not a real folder of this user.
TEST(FolderLock, OnlyTheFolderOfARunThatIsGoneIsTaken) {
    testkit::TempDir dir;
    std::optional<testkit::WaitingChild> keeps_going;
    std::optional<FolderLock> own;
    struct Case {
        const char* name;
        bool taken;
    };
    const Case cases[] = {{"killed", true},       {"going", false},     {"own", false},
                          {"finished", false},    {"no-lock", false},   {"linked-folder", false},
                          {"linked-lock", false}, {"other-user", false}};
    for (const Case& c : cases) fs::create_directories(dir / c.name);
    {
        testkit::WaitingChild killed([&] { return locked_in_child(dir / "killed"); });
        killed.kill();
    }
    keeps_going.emplace([&] { return locked_in_child(dir / "going"); });
    own.emplace((dir / "own").string());
    FolderLock((dir / "finished").string()).release();
    fs::remove(dir / "linked-folder");
    fs::create_directory_symlink(dir / "killed", dir / "linked-folder");
    {
        testkit::WaitingChild elsewhere([&] { return locked_in_child(dir.path()); });
        elsewhere.kill();
    }
    fs::create_symlink(dir / ".vorn-run-lock", dir / "linked-lock" / ".vorn-run-lock");
    {
        testkit::WaitingChild killed([&] { return locked_in_child(dir / "other-user"); });
        killed.kill();
    }
    ASSERT_EQ(::chown((dir / "other-user").c_str(), 65534, 65534), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool acted = false;
        bool taken_twice = true;
        EXPECT_EQ(act_on_abandoned((dir / c.name).string(),
                                   [&] {
                                       acted = true;
                                       // Another run looking meanwhile finds the lock held.
                                       taken_twice =
                                           act_on_abandoned((dir / c.name).string(), [] {});
                                   }),
                  c.taken);
        EXPECT_EQ(acted, c.taken);
        if (acted) EXPECT_FALSE(taken_twice);
    }
    EXPECT_FALSE(fs::exists(dir / "finished" / ".vorn-run-lock"));
}

// The sweep of one folder's entries removes, with all they hold, the folders of runs that
// are gone among those named with the prefix, and only those.
TEST(FolderLock, TheSweepRemovesOnlyAbandonedFoldersOfItsPrefix) {
    testkit::TempDir dir;
    for (const char* name : {"run-killed", "run-going", "run-old", "other-killed"}) {
        fs::create_directories(dir / name / "deep");
        testkit::write_file(dir / name / "deep" / "data", "x");
    }
    for (const char* name : {"run-killed", "other-killed"}) {
        testkit::WaitingChild killed([&] { return locked_in_child(dir / name); });
        killed.kill();
    }
    testkit::WaitingChild going([&] { return locked_in_child(dir / "run-going"); });

    EXPECT_EQ(remove_abandoned_folders(dir.str(), "run-"), 1);
    EXPECT_FALSE(fs::exists(dir / "run-killed"));
    EXPECT_TRUE(fs::exists(dir / "run-going" / "deep" / "data"));
    EXPECT_TRUE(fs::exists(dir / "run-old" / "deep" / "data"));
    EXPECT_TRUE(fs::exists(dir / "other-killed" / "deep" / "data"));
    EXPECT_EQ(remove_abandoned_folders((dir / "missing").string(), "run-"), 0);
}

}  // namespace
}  // namespace vorn::runtime
