/*
 * Tests the residual package helpers against a private rpm database built from kPackages, with
 * HOME pointed at it for each test. get_remaining_rpms returns an ok flag and the full names of
 * the selected packages, ending in one blank entry. remove_remaining_rpms takes such a list and
 * uninstalls each non-blank entry, asking on standard input unless args.yes is set; TypedAnswer
 * supplies that answer. Further tests cover get_systemd_release, failures raised when rpm cannot
 * be found on PATH, and is_selinux_install.
 */
#include "vorn/common/actor/residual_packages.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "system_stage.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using test::PrivateRpmDatabase;

// Given as name-version-release; rpm -qa lists them with ".noarch" appended. The el7x release
// contains el7 only inside a longer word, which separates pattern matching from whole-word
// matching.
const std::vector<std::string> kPackages = {"alpha-1.0-1.el7", "beta-2.0-3.el7", "delta-1.0-1.el7x",
                                            "gamma-1.0-1.nv22", "systemd-239-42.test"};

// The selected packages in name order, and whether the list ends in the blank entry.
std::pair<std::vector<std::string>, bool> selected(std::vector<std::string> list) {
    // The blank entry is taken off before sorting; otherwise it would sort first.
    const bool ends_blank = !list.empty() && list.back().empty();
    if (ends_blank) list.pop_back();
    std::sort(list.begin(), list.end());
    return {list, ends_blank};
}

// Standard input of this process reads the given text for the life of the object.
class TypedAnswer {
  public:
    // The whole text is written into the pipe before anything reads it, so it must fit in the pipe
    // buffer. Closing the write end lets the reader see end of file after the text.
    explicit TypedAnswer(const std::string& text) : saved_(::dup(STDIN_FILENO)) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // The write end must be closed before dup2 so that fd 0 is the only open read end.
        EXPECT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    // Puts the saved descriptor back on fd 0 and releases the copy.
    ~TypedAnswer() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }

  private:
    int saved_;
};

class ResidualPackages : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testkit::in_sandbox()); }
    // Rebuilt for each test; while it lives, HOME points at its database.
    PrivateRpmDatabase rpmdb{kPackages};
};

TEST_F(ResidualPackages, SelectsByPatternOrByAbsentWholeWord) {
    // Plain pattern matching: delta's el7x contains el7, so delta is selected with alpha and beta.
    auto [ok, list] = get_remaining_rpms("el7", false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(selected(list), std::make_pair(std::vector<std::string>{"alpha-1.0-1.el7.noarch",
                                                                      "beta-2.0-3.el7.noarch",
                                                                      "delta-1.0-1.el7x.noarch"},
                                             true));
    // el7x holds el7 only inside a longer word, so the inverted whole-word filter keeps it.
    std::tie(ok, list) = get_remaining_rpms("el7", true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(selected(list), std::make_pair(std::vector<std::string>{"delta-1.0-1.el7x.noarch",
                                                                      "gamma-1.0-1.nv22.noarch",
                                                                      "systemd-239-42.test.noarch"},
                                             true));
    // A pattern that begins with "-" is a pattern, not an option of the filter.
    std::tie(ok, list) = get_remaining_rpms("-1.0-", false);
    EXPECT_TRUE(ok);
    EXPECT_EQ(selected(list).first,
              (std::vector<std::string>{"alpha-1.0-1.el7.noarch", "delta-1.0-1.el7x.noarch",
                                        "gamma-1.0-1.nv22.noarch"}));
}

TEST_F(ResidualPackages, NothingSelectedIsOneBlankEntry) {
    testkit::LogCapture log;
    const auto [ok, list] = get_remaining_rpms("el8", false);
    EXPECT_TRUE(ok);
    // An empty selection still succeeds and keeps the single blank entry.
    EXPECT_EQ(list, std::vector<std::string>{""});
    EXPECT_EQ(log.at(Level::INFO),
              std::vector<std::string>{"no remaining rpms need to be removed"});
}

TEST_F(ResidualPackages, FailuresNeverReadAsNothingToRemove) {
    testkit::LogCapture log;
    // An empty pattern, an invalid pattern and an unreadable database each return false with an
    // empty list, not the blank entry, so they cannot pass for "nothing to remove".
    EXPECT_EQ(get_remaining_rpms("", true), std::make_pair(false, std::vector<std::string>{}));
    EXPECT_EQ(get_remaining_rpms("[", false), std::make_pair(false, std::vector<std::string>{}));
    rpmdb.break_database();
    EXPECT_EQ(get_remaining_rpms("el7", true), std::make_pair(false, std::vector<std::string>{}));
    // One error per failure, and no INFO message that could claim nothing needs removing.
    EXPECT_EQ(log.at(Level::ERROR).size(), 3u);
    EXPECT_TRUE(log.at(Level::INFO).empty());
}

TEST_F(ResidualPackages, RemovesEveryEntryAndReportsAFailedOne) {
    StageOptions args;
    // yes skips the question, so nothing is read from standard input.
    args.yes = true;
    testkit::LogCapture log;
    // A missing package, a whitespace-only entry and the closing blank entry are mixed in with two
    // real packages.
    EXPECT_FALSE(remove_remaining_rpms(args, {"alpha-1.0-1.el7.noarch", "missing-1.0-1.el7.noarch",
                                              "  ", "beta-2.0-3.el7.noarch", ""}));
    // The entries after the failed one are still removed.
    EXPECT_EQ(rpmdb.installed(),
              (std::vector<std::string>{"delta-1.0-1.el7x.noarch", "gamma-1.0-1.nv22.noarch",
                                        "systemd-239-42.test.noarch"}));
    EXPECT_EQ(log.at(Level::ERROR),
              std::vector<std::string>{"uninstall rpm missing-1.0-1.el7.noarch failed"});
    const auto info = log.at(Level::INFO);
    // A header first, then each non-blank entry in list order; the whitespace-only entry is not
    // listed.
    EXPECT_EQ(
        std::vector<std::string>(info.begin(), info.begin() + 4),
        (std::vector<std::string>{"remove residual rpms from rpmlist", "alpha-1.0-1.el7.noarch",
                                  "missing-1.0-1.el7.noarch", "beta-2.0-3.el7.noarch"}));
    // The count is 3 for alpha, missing and beta: it counts the entries tried, including the
    // failed one.
    EXPECT_EQ(info.back(), "remove 3 remaining rpms done.");

    log.clear();
    EXPECT_TRUE(remove_remaining_rpms(args, {"gamma-1.0-1.nv22.noarch", ""}));
    // A list holding only whitespace removes nothing and still succeeds.
    EXPECT_TRUE(remove_remaining_rpms(args, {" ", ""}));
    EXPECT_EQ(log.at(Level::INFO).back(), "remove 0 remaining rpms done.");
}

TEST_F(ResidualPackages, OperatorDecides) {
    StageOptions args;
    {
        // Without yes, the answer comes from standard input; "n" declines and the call still
        // returns true.
        TypedAnswer answer("n\n");
        testkit::LogCapture log;
        EXPECT_TRUE(remove_remaining_rpms(args, {"alpha-1.0-1.el7.noarch", ""}));
        EXPECT_EQ(log.at(Level::INFO).back(), COMMON_REMOVE_PKGS_DENIED);
    }
    // The declined call left every package installed.
    EXPECT_EQ(rpmdb.installed().size(), kPackages.size());
    {
        TypedAnswer answer("y\n");
        EXPECT_TRUE(remove_remaining_rpms(args, {"alpha-1.0-1.el7.noarch", ""}));
    }
    EXPECT_EQ(rpmdb.installed().size(), kPackages.size() - 1);
}

TEST_F(ResidualPackages, SystemdRelease) {
    // The release field of systemd-239-42.test.
    EXPECT_EQ(get_systemd_release(), "42.test");
    ASSERT_TRUE(uninstall_rpm("systemd"));
    testkit::LogCapture log;
    EXPECT_EQ(get_systemd_release(), "");
    // With systemd gone, the result is the empty string and an error is logged.
    EXPECT_EQ(log.at(Level::ERROR),
              std::vector<std::string>{"failed to get systemd release version"});
}

TEST_F(ResidualPackages, MissingPackageManagerReachesTheCaller) {
    testkit::TempDir empty;
    const std::string saved = std::getenv("PATH");
    ::setenv("PATH", empty.str().c_str(), 1);
    EXPECT_THROW(uninstall_rpm("alpha"), runtime::FileNotFoundError);
    EXPECT_THROW(get_remaining_rpms("el7", false), runtime::FileNotFoundError);
    EXPECT_THROW(get_systemd_release(), runtime::FileNotFoundError);
    ::setenv("PATH", saved.c_str(), 1);
    // The failed calls did not change the database.
    EXPECT_EQ(rpmdb.installed().size(), kPackages.size());
}

TEST(SelinuxTool, PresentOnlyAsAnExecutableFile) {
    ASSERT_TRUE(testkit::in_sandbox());
    const fs::path tool = "/usr/sbin/getenforce";
    // The tool path may be left over as a symlink or a folder from an earlier run.
    fs::remove_all(tool);
    EXPECT_FALSE(is_selinux_install());
    testkit::write_file("/opt/getenforce", "#!/bin/sh\necho Disabled\n");
    fs::permissions("/opt/getenforce", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("/opt/getenforce", tool);
    // A symlink to a file without execute permission counts as absent.
    EXPECT_FALSE(is_selinux_install());
    fs::permissions("/opt/getenforce", fs::perms::owner_all);
    EXPECT_TRUE(is_selinux_install());
    fs::remove(tool);
    fs::create_directory(tool);
    // A folder counts as absent even though it has search permission.
    EXPECT_FALSE(is_selinux_install());
}

}  // namespace
}  // namespace vorn::actor
