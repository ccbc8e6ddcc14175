/*
 * Tests PrivateFile, which writes given text to a named file inside a new folder under TMPDIR and
 * removes both when the object goes. It checks modes 0600 and 0700 under any umask, and that a
 * failed creation leaves TMPDIR empty. In forked children it checks that a terminating signal
 * removes the file while the child still dies by that signal.
 */
#include "vorn/runtime/private_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "testkit/testkit.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {
namespace {

namespace fs = std::filesystem;

// Returns the permission bits, including setuid, setgid and sticky, read with lstat so a link is
// not followed. It returns 0 when the path is missing, which matches no expected mode.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Restores the process's file mode mask.
class ScopedUmask {
  public:
    // umask returns the previous mask, which the destructor puts back; nested scopes restore in
    // reverse order.
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }

  private:
    mode_t saved_;
};

TEST(PrivateFile, OnlyItsOwnerCanReachItAndItGoesWithTheObject) {
    testkit::TempDir tmp;
    // TMPDIR points at a fresh folder, so the test can tell that nothing is left behind.
    testkit::ScopedEnv tmpdir("TMPDIR", tmp.str());
    fs::path first_folder;
    {
        // No mask takes the owner's bits, and none lets others in.
        const ScopedUmask open_mask(0);
        const PrivateFile first("wgetrc", "http_password = x\n");
        std::optional<PrivateFile> second;
        {
            // A mask of 0777 would strip every bit from default modes, so 0600 and 0700 below show
            // the modes hold whatever the mask.
            const ScopedUmask closed_mask(0777);
            second.emplace("wgetrc", "other");
        }
        const fs::path path = first.path();
        first_folder = path.parent_path();
        EXPECT_EQ(first_folder.parent_path(), tmp.path());
        EXPECT_TRUE(std::regex_match(first_folder.filename().string(), std::regex("vorn-.{6}")));
        EXPECT_EQ(path.filename(), "wgetrc");
        EXPECT_EQ(testkit::read_file(path), "http_password = x\n");
        EXPECT_EQ(mode_of(path), 0600u);
        EXPECT_EQ(mode_of(first_folder), 0700u);
        EXPECT_EQ(mode_of(second->path()), 0600u);
        EXPECT_EQ(mode_of(fs::path(second->path()).parent_path()), 0700u);
        // Each object gets a folder of its own.
        EXPECT_NE(fs::path(second->path()).parent_path(), first_folder);
        EXPECT_EQ(testkit::read_file(second->path()), "other");
    }
    // Once both objects are gone, their folders and files are gone too.
    EXPECT_FALSE(fs::exists(first_folder));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(PrivateFile, AFileThatCannotBeMadeLeavesNothing) {
    testkit::TempDir tmp;
    testkit::ScopedEnv tmpdir("TMPDIR", tmp.str());
    // A name holding a slash leads into a folder that does not exist; the error must leave TMPDIR
    // empty.
    EXPECT_THROW(PrivateFile("no/such", "x"), FileNotFoundError);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    // With TMPDIR pointing at a missing folder, no folder can be made at all.
    testkit::ScopedEnv missing("TMPDIR", (tmp / "missing").string());
    EXPECT_THROW(PrivateFile("wgetrc", "x"), OSError);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The file a child process made below folder, once it is there.
fs::path file_made_below(const fs::path& folder) {
    // Polls every 10 ms for up to 30 seconds; on timeout an empty path is returned.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (fs::exists(entry.path() / "wgetrc")) return entry.path() / "wgetrc";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Ctrl-C, a kill, a dropped session or Ctrl-\ while a program reads the file: the file
// goes with the process, which still ends by the signal.
TEST(PrivateFile, RemovedWhenASignalEndsTheProcess) {
    testkit::TempDir tmp;
    testkit::ScopedEnv tmpdir("TMPDIR", tmp.str());
    for (const int signum : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // With a core size of zero, SIGQUIT, whose default action dumps core, writes no core
            // file.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            // The child waits in pause for the signal. _exit(4) runs only if pause returns, and
            // that would make WIFSIGNALED false.
            const PrivateFile file("wgetrc", "secret");
            ::pause();
            ::_exit(4);
        }
        const fs::path path = file_made_below(tmp.path());
        EXPECT_EQ(testkit::read_file(path), "secret");
        ::kill(child, signum);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must end by the same signal it was sent, not by a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signum) << signum;
        EXPECT_TRUE(fs::is_empty(tmp.path())) << signum;
    }
}

}  // namespace
}  // namespace vorn::runtime
