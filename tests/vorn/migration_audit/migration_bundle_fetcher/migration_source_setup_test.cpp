/*
 * Tests that MigrationSourceSetup swaps the system's yum repository files for one upgrade
 * repository file and later puts them back. Each test starts from a sandbox /etc holding two
 * system repo files, plus an upgrade file kept outside REPO_DIR. A FakeYum records every yum
 * command and returns scripted exit codes. repo_pre_config moves the system files into
 * UPGRADE_REPO_BACKUP_DIR, copies the upgrade file in and rebuilds the cache; repo_post_config
 * reverses this and rebuilds again. The checks cover directory contents, log lines per level and
 * the sequence of yum calls.
 */
#include "vorn/migration_audit/migration_bundle_fetcher/migration_source_setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_yum.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/constants.hpp"

namespace vorn::migration_source_setup {
namespace {

namespace fs = std::filesystem;
using fetcher_constants::REPO_DIR;
using fetcher_constants::UPGRADE_REPO_BACKUP_DIR;
using logger::Level;
using testing::ElementsAre;
using testing::IsEmpty;

// The system's repository files and an upgrade repository file in the sandbox's /etc.
class RepositorySwitch : public testing::Test {
  protected:
    void SetUp() override {
        // SetUp wipes and rewrites REPO_DIR, so it must stop here unless it runs inside the
        // sandbox.
        ASSERT_TRUE(testkit::in_sandbox());
        fs::remove_all(REPO_DIR);
        testkit::write_file(fs::path(REPO_DIR) / "system.repo", "[system]\n");
        testkit::write_file(fs::path(REPO_DIR) / "extra.repo", "[extra]\n");
        // The backup directory exists before each test starts, and one test removes it to cover a
        // restore with nothing to restore from.
        fs::create_directories(UPGRADE_REPO_BACKUP_DIR);
        testkit::write_file(upgrade_repo, "[upgrade]\n");
    }

    // Names are sorted so ElementsAre does not depend on directory iteration order; a missing
    // directory gives an empty list instead of throwing.
    static std::vector<std::string> entries(const std::string& dir) {
        std::vector<std::string> names;
        if (!fs::exists(dir)) return names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testkit::TempDir dir;
    // The upgrade file lives in its own nested temporary directory, outside REPO_DIR, so the round
    // trip can check that it survives.
    const std::string upgrade_repo = (dir / "nested" / "upgrade.repo").string();
    testing_support::FakeYum yum;
};

TEST_F(RepositorySwitch, SwitchAndRestoreRoundTrip) {
    testkit::LogCapture logs;
    MigrationSourceSetup setup(upgrade_repo);
    ASSERT_TRUE(setup.repo_pre_config());
    EXPECT_THAT(entries(REPO_DIR), ElementsAre("upgrade.repo"));
    // Beside the system's files, the record of what the switch put in their place.
    EXPECT_THAT(entries(UPGRADE_REPO_BACKUP_DIR),
                ElementsAre(".switched-in-repo-file", "extra.repo", "system.repo"));
    EXPECT_EQ(testkit::read_file(fs::path(UPGRADE_REPO_BACKUP_DIR) / ".switched-in-repo-file"),
              "upgrade.repo\n");
    EXPECT_THAT(logs.at(Level::INFO),
                ElementsAre("start to backup src repo", "start to cp upgrade repo",
                            "start to exec yum clean all and yum makecache",
                            "exec yum clean all cmd", "exec yum makecache cmd"));
    // One clean and one makecache only, because the first makecache succeeded and no retry was
    // made.
    EXPECT_THAT(yum.calls(), ElementsAre("clean all", "makecache"));

    logs.clear();
    ASSERT_TRUE(setup.repo_post_config());
    EXPECT_THAT(entries(REPO_DIR), ElementsAre("extra.repo", "system.repo"));
    EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    EXPECT_TRUE(fs::exists(upgrade_repo)) << "the given file itself is never touched";
    EXPECT_THAT(
        logs.at(Level::INFO),
        ElementsAre("start to recover the original repo configuration",
                    "start to delete upgrade repo file", "start to recover backup repo",
                    "start to delete backup dir", "start to exec yum clean all and yum makecache",
                    "exec yum clean all cmd", "exec yum makecache cmd",
                    "recover the original repo configuration successfully"));
    EXPECT_THAT(logs.at(Level::ERROR), IsEmpty());
}

TEST_F(RepositorySwitch, CacheRebuildRetriesThreeTimes) {
    struct Case {
        std::vector<int> makecache_codes;
        bool result;
        std::vector<std::string> errors;
    };
    // Each case lists makecache exit codes in call order, where 0 means success. With {1, 1, 1}
    // all three attempts fail, so three per-attempt errors and a final error are logged and the
    // call returns false.
    const std::vector<Case> cases = {
        {{1, 0}, true, {"The first execution of the yum makecache cmd failed"}},
        {{1, 1, 0},
         true,
         {"The first execution of the yum makecache cmd failed",
          "The second execution of the yum makecache cmd failed"}},
        {{1, 1, 1},
         false,
         {"The first execution of the yum makecache cmd failed",
          "The second execution of the yum makecache cmd failed",
          "The third execution of the yum makecache cmd failed",
          "yum makecache cmd execute failed"}},
    };
    for (const auto& c : cases) {
        // Codes are set again for each case, so each case starts its attempts fresh.
        yum.set_codes("makecache", c.makecache_codes);
        testkit::LogCapture logs;
        EXPECT_EQ(MigrationSourceSetup::_exec_yum_clean_and_makecache(), c.result);
        EXPECT_EQ(logs.at(Level::ERROR), c.errors);
        const auto infos = logs.at(Level::INFO);
        // A retry message is expected only when the codes reach that attempt; {1, 0} has two
        // codes, so only the second-time message is checked.
        if (c.makecache_codes.size() >= 2) {
            EXPECT_THAT(infos, testing::Contains("exec yum makecache for the second time"));
        }
        if (c.makecache_codes.size() >= 3) {
            EXPECT_THAT(infos, testing::Contains("exec yum makecache for the third time"));
        }
    }
}

TEST_F(RepositorySwitch, CleanFailureSkipsTheBuildAndFailsTheSwitch) {
    yum.set_codes("clean", {1});
    testkit::LogCapture logs;
    MigrationSourceSetup setup(upgrade_repo);
    // A failed clean stops the switch before makecache runs. It is logged as a failed copy,
    // although upgrade.repo is already in place and the system files wait in the backup.
    EXPECT_FALSE(setup.repo_pre_config());
    EXPECT_THAT(logs.at(Level::ERROR),
                ElementsAre("yum clean all cmd execute failed", "fail to cp upgrade repo file"));
    EXPECT_THAT(yum.calls(), ElementsAre("clean all"));
    EXPECT_THAT(entries(REPO_DIR), ElementsAre("upgrade.repo"));
}

TEST_F(RepositorySwitch, FailedCopyLeavesFilesInBackupForTheRestore) {
    testkit::LogCapture logs;
    // The source file does not exist. The system files have already moved to the backup, so
    // REPO_DIR is left empty and yum never runs.
    MigrationSourceSetup setup((dir / "missing.repo").string());
    EXPECT_FALSE(setup.repo_pre_config());
    EXPECT_THAT(logs.at(Level::ERROR), ElementsAre("fail to cp upgrade repo file"));
    EXPECT_THAT(yum.calls(), IsEmpty());
    EXPECT_THAT(entries(REPO_DIR), IsEmpty());
    logs.clear();
    // The restore still succeeds here, because the moved files are in the backup directory.
    EXPECT_TRUE(setup.repo_post_config());
    EXPECT_THAT(entries(REPO_DIR), ElementsAre("extra.repo", "system.repo"));
}

TEST_F(RepositorySwitch, RestoreWithoutBackupDirectoryFailsAndKeepsTheCacheAlone) {
    fs::remove_all(UPGRADE_REPO_BACKUP_DIR);
    testkit::LogCapture logs;
    MigrationSourceSetup setup(upgrade_repo);
    // Without a backup directory the restore fails early: it neither deletes the directory nor
    // rebuilds the cache.
    EXPECT_FALSE(setup.repo_post_config());
    EXPECT_THAT(logs.at(Level::ERROR), ElementsAre("recover backup repo failed"));
    EXPECT_THAT(logs.at(Level::INFO),
                testing::Not(testing::Contains("start to delete backup dir")));
    EXPECT_THAT(yum.calls(), IsEmpty());
}

}  // namespace
}  // namespace vorn::migration_source_setup
