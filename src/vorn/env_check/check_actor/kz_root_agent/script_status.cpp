/*
 * Starts bash on a test script with posix_spawnp, waits for it, and maps the outcome to a
 * shell-style status. SpawnActions holds the file actions that redirect the child's output, and
 * wait_for collects how the child ended.
 */
#include "vorn/env_check/check_actor/kz_root_agent/script_status.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "vorn/runtime/errors.hpp"

extern char** environ;

namespace vorn::kz_root_agent {

namespace {
// File actions of one spawn, destroyed with the object.
class SpawnActions {
  public:
    SpawnActions() {
        if (int err = ::posix_spawn_file_actions_init(&actions_)) runtime::raise_os_error(err);
    }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    void discard_output() {
        int err =
            ::posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Standard error is duplicated from the new standard output, so both go to /dev/null; the
        // open must be queued first for the dup to see it.
        if (!err) err = ::posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
        if (err) runtime::raise_os_error(err);
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

int wait_for(pid_t pid) {
    int status = 0;
    // The wait is restarted when a signal interrupts it; any other failure raises.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) runtime::raise_os_error(errno);
    }
    // Example: a child killed by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
}  // namespace

int run_test_script(const std::string& script_path) {
    SpawnActions actions;
    actions.discard_output();
    std::string program = "bash";
    std::string trace = "-x";
    std::string path = script_path;
    // The strings are local copies so that argv can point at writable characters, as the char*
    // vector of posix_spawnp requires.
    char* argv[] = {program.data(), trace.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, "bash", actions.get(), nullptr, argv, environ);
    // posix_spawnp reports failure to find or execute bash through its return value; these two
    // cases become the shell's 127 and 126.
    if (err == ENOENT) return 127;
    if (err == EACCES || err == ENOEXEC) return 126;
    if (err) runtime::raise_os_error(err, "bash");
    return wait_for(pid);
}

}  // namespace vorn::kz_root_agent
