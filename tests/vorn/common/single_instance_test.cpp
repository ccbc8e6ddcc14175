/*
 * Tests the single-instance lock, the cleanup of temporary lists and the termination handler
 * against a state folder under /opt/vorn that is rebuilt before each test. lockfile_acquire
 * returns a descriptor holding a flock on COMMON_PID_FILE. lockfile_release reads the descriptor
 * from the shared "vorn_lock" entry and stores "-1" after letting it go.
 * do_clean_before_terminated deletes the COMMON_TEMP_FILES entries, and signal_handler cleans,
 * releases and throws SystemExit. Behavior across processes is checked by running a separate probe
 * program through shell_cmd and excute_program.
 */
#include "vorn/common/actor/single_instance.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit/testkit.hpp"
#include "vorn/common/actor/command_execution.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/common/shared_vars.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// A string entry is returned as is and an int as "fd N"; a missing entry or any other type, such
// as a double, gives "absent".
std::string stored_lock_text() {
    const std::any value = shared_vars::get_value("vorn_lock");
    if (const auto* text = std::any_cast<std::string>(&value)) return *text;
    if (const auto* fd = std::any_cast<int>(&value)) return "fd " + std::to_string(*fd);
    return "absent";
}

// /opt is a fresh tmpfs in the sandbox: every test starts without a state directory.
class StateDirectory : public testing::Test {
  protected:
    // The sandbox is asserted first because the next line deletes /opt/vorn; clearing the shared
    // values keeps a lock entry from one test out of the next.
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        fs::remove_all("/opt/vorn");
        fs::create_directories("/opt/vorn");
        shared_vars::shared_vars_init();
    }
    void TearDown() override { shared_vars::shared_vars_init(); }

    static void write_all_lists() {
        for (auto list : COMMON_TEMP_FILES) testkit::write_file(std::string(list), "x\n");
    }
    static bool any_list_left() {
        for (auto list : COMMON_TEMP_FILES) {
            if (fs::exists(std::string(list))) return true;
        }
        return false;
    }
    // True when this process can take the lock right now (released again at once).
    static bool lock_is_free() {
        // A fresh open makes a new open file description, and flock locks on separate descriptions
        // conflict even within one process, so this probe works while the test process holds the
        // lock elsewhere; a missing file counts as not free.
        const int fd = ::open(COMMON_PID_FILE, O_RDWR | O_CLOEXEC);
        const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return taken;
    }

    testkit::LogCapture logs;
};

// Runs the probe to its end; its exit status and everything it wrote.
ShellResult run_probe(const std::string& mode) {
    // shell_cmd waits for the probe to exit, then returns its status and output.
    return shell_cmd({ACTOR_STAGE_PROBE, mode});
}

TEST_F(StateDirectory, SecondProcessFindsTheLockHeldAndExits) {
    // The old content and mode 0640 must survive acquisition: acquire neither truncates the file
    // nor changes its mode.
    testkit::write_file(COMMON_PID_FILE, "old content");
    fs::permissions(COMMON_PID_FILE,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const int fd = lockfile_acquire();
    // Close-on-exec keeps the lock descriptor out of the probe child, so the contender really is a
    // separate holder.
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    const ShellResult contender = run_probe("acquire");
    EXPECT_EQ(contender.status, 1);
    EXPECT_EQ(contender.output,
              "ERROR: flock vorn.lock failed, [Errno 11] Resource temporarily unavailable\n"
              "ERROR: Vorn is still running, exit.\n"
              "exit handlers ran\n");
    EXPECT_FALSE(lock_is_free());  // the first holder keeps its lock
    EXPECT_EQ(testkit::read_file(COMMON_PID_FILE), "old content");
    EXPECT_EQ(fs::status(COMMON_PID_FILE).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // lockfile_release acts only on the descriptor stored under "vorn_lock", so it is stored
    // first; once it is released, a new probe gets the lock and exits with status 0.
    shared_vars::set_value("vorn_lock", fd);
    lockfile_release();
    EXPECT_EQ(run_probe("acquire").status, 0);
}

TEST_F(StateDirectory, SameProcessCannotTakeTheLockTwice) {
    const int fd = lockfile_acquire();
    // The second acquire opens a new description whose flock conflicts with the first, so it logs
    // two errors and throws SystemExit.
    EXPECT_THROW(lockfile_acquire(), runtime::SystemExit);
    EXPECT_THAT(logs.at(Level::ERROR),
                ElementsAre(HasSubstr("[Errno 11]"), "Vorn is still running, exit."));
    ::close(fd);
}

TEST_F(StateDirectory, NewLockFileIsPrivateAndEmpty) {
    // Under umask 022 a file requested as 0666 would come out 0644, yet the check below expects
    // 0600.
    const mode_t old_mask = ::umask(022);
    const int fd = lockfile_acquire();
    ::umask(old_mask);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(fs::status(COMMON_PID_FILE).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::file_size(COMMON_PID_FILE), 0u);
    ::close(fd);
}

TEST_F(StateDirectory, MissingStateDirectoryIsRaisedNotLogged) {
    fs::remove_all("/opt/vorn");
    // With no state folder, acquire throws FileNotFoundError and logs nothing.
    EXPECT_THROW(lockfile_acquire(), runtime::FileNotFoundError);
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST_F(StateDirectory, ReleaseGivesUpTheStoredLockOnce) {
    shared_vars::set_value("vorn_lock", lockfile_acquire());
    lockfile_release();
    EXPECT_EQ(stored_lock_text(), "-1");
    EXPECT_TRUE(lock_is_free());
    // Once the entry holds "-1", release returns at once without logging.
    lockfile_release();  // "-1" stored: nothing happens
    EXPECT_EQ(stored_lock_text(), "-1");
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST_F(StateDirectory, ReleaseOfAClosedDescriptorIsLoggedAndKept) {
    // Closing the descriptor first makes the release's flock fail with a bad descriptor; the error
    // is logged and the int entry is kept instead of "-1".
    const int fd = lockfile_acquire();
    ::close(fd);
    shared_vars::set_value("vorn_lock", fd);
    lockfile_release();
    EXPECT_THAT(logs.at(Level::ERROR),
                ElementsAre("flock and close vorn lock fd: " + std::to_string(fd) +
                            " failed, [Errno 9] Bad file descriptor"));
    EXPECT_EQ(stored_lock_text(), "fd " + std::to_string(fd));
}

TEST_F(StateDirectory, ReleaseWithoutAStoredEntryDoesNothing) {
    // With no entry, release stores nothing; an entry that is neither int nor string, such as 2.5,
    // throws TypeError.
    lockfile_release();
    EXPECT_EQ(stored_lock_text(), "absent");
    shared_vars::set_value("vorn_lock", 2.5);
    EXPECT_THROW(lockfile_release(), runtime::TypeError);
}

TEST_F(StateDirectory, CleanUpDeletesTheListsThatExist) {
    do_clean_before_terminated();  // none there: no pause, no record
    EXPECT_THAT(logs.messages(), IsEmpty());
    write_all_lists();
    // Indices 2, 3 and 4 are used here and below, so COMMON_TEMP_FILES holds at least five paths.
    const std::string dangling(COMMON_TEMP_FILES[2]);
    const std::string linked(COMMON_TEMP_FILES[3]);
    fs::remove(dangling);
    fs::create_symlink("/opt/vorn/nowhere", dangling);  // counts as absent and stays
    fs::remove(linked);
    testkit::write_file("/opt/vorn/target", "kept");
    // A link to a real file counts as present and is removed; the dangling link above counts as
    // absent and stays.
    fs::create_symlink("/opt/vorn/target", linked);
    do_clean_before_terminated();
    EXPECT_FALSE(any_list_left());
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(testkit::read_file("/opt/vorn/target"), "kept");  // the link went, not its target
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST_F(StateDirectory, AListThatResistsIsTriedTwiceThenRaised) {
    write_all_lists();
    fs::remove(std::string(COMMON_TEMP_FILES[1]));
    // A folder at this list's path cannot be deleted as a file, so the cleanup waits once, tries
    // again and throws.
    fs::create_directory(std::string(COMMON_TEMP_FILES[1]));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(do_clean_before_terminated(), runtime::OSError);
    // Just under 2000 ms, as a lower bound for the single two-second wait.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_THAT(logs.at(Level::DEBUG), ElementsAre("Wait 2s for other processes."));
    // List 0 is gone and list 2 untouched: lists are handled in order and the first one that keeps
    // failing stops the rest.
    EXPECT_FALSE(fs::exists(std::string(COMMON_TEMP_FILES[0])));
    EXPECT_TRUE(fs::exists(std::string(COMMON_TEMP_FILES[2])));  // later lists stay
}

TEST_F(StateDirectory, HandlerCleansReleasesAndExits) {
    shared_vars::set_value("vorn_lock", lockfile_acquire());
    write_all_lists();
    // The handler prints its termination message to standard output, which is captured here.
    testing::internal::CaptureStdout();
    try {
        // The handler never returns normally: after cleaning, releasing the stored lock and
        // printing, it throws SystemExit with status 1.
        signal_handler(SIGTERM, nullptr);
        ADD_FAILURE() << "the handler returned";
    } catch (const runtime::SystemExit& exit) {
        EXPECT_EQ(exit.status(), 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nVorn Terminated, exit.\n");
    EXPECT_FALSE(any_list_left());
    EXPECT_EQ(stored_lock_text(), "-1");
    EXPECT_TRUE(lock_is_free());
    EXPECT_THAT(logs.at(Level::INFO), ElementsAre("clean system before terminating"));
}

TEST_F(StateDirectory, HandlerWithoutALockStillCleansAndExits) {
    // With "-1" stored there is no lock to release, yet cleanup and exit still happen.
    shared_vars::set_value("vorn_lock", std::string("-1"));
    testkit::write_file(std::string(COMMON_TEMP_FILES[4]), "x");
    EXPECT_THROW(signal_handler(SIGINT, nullptr), runtime::SystemExit);
    EXPECT_FALSE(any_list_left());
}

TEST_F(StateDirectory, HandlerWhoseCleanUpFailsReleasesAndPassesTheError) {
    shared_vars::set_value("vorn_lock", lockfile_acquire());
    fs::create_directory(std::string(COMMON_TEMP_FILES[0]));
    testing::internal::CaptureStdout();
    // A cleanup failure is passed on as OSError instead of SystemExit, nothing is printed, and the
    // lock is still released, as the "-1" entry shows.
    EXPECT_THROW(signal_handler(SIGTERM, nullptr), runtime::OSError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(stored_lock_text(), "-1");
}

TEST_F(StateDirectory, TerminationDuringAStageEndsItInOrder) {
    // In stage mode the probe holds the lock and starts a long program whose pid it writes to
    // child.pid.
    ChildProcess stage = excute_program({ACTOR_STAGE_PROBE, "stage"}, "/");
    // Wait until the stage runs its long program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until the pid file is written, for at most 20 seconds.
    while (!fs::exists("/opt/vorn/child.pid") || fs::file_size("/opt/vorn/child.pid") == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "the stage never started its program";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(lock_is_free());
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(stage.pid(), SIGTERM), 0);
    const std::string output = stage.read_output();
    const int status = stage.wait();
    const auto took = std::chrono::steady_clock::now() - signalled;
    ::kill(std::stoi(testkit::read_file("/opt/vorn/child.pid")), SIGKILL);  // the stage's program

    EXPECT_EQ(status, 1);
    EXPECT_LT(took, std::chrono::seconds(10));  // it did not wait for the program to end
    // The order shows the cleanup record before the termination message and the exit handlers
    // after it.
    EXPECT_EQ(output,
              "ready\n"
              "INFO: clean system before terminating\n"
              "\nVorn Terminated, exit.\n"
              "exit handlers ran\n");
    EXPECT_FALSE(any_list_left());
    EXPECT_TRUE(lock_is_free());
}

}  // namespace
}  // namespace vorn::actor
