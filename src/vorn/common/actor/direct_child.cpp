/*
 * Starts a program without a shell, with its standard output on a pipe and its standard error
 * shared with this process, and reaps it. start builds the posix_spawn settings, and DirectChild
 * owns the pid and the read end. Callers read_stdout to end of file and then wait, as
 * run_discarding_output does, so the child never blocks on a full pipe. When a DirectChild is
 * destroyed without a wait, it closes the pipe and then blocks until the child ends.
 */
#include "vorn/common/actor/direct_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/common/actor/spawn_settings.hpp"
#include "vorn/common/actor/unique_fd.hpp"
#include "vorn/runtime/errors.hpp"

// Passed to posix_spawnp so the child gets this process's current environment.
extern char** environ;

namespace vorn::actor {

DirectChild DirectChild::start(const std::vector<std::string>& argv, std::optional<int> stdin_fd) {
    int pipe_fds[2];
    // Close-on-exec on both ends: only the dup2 copy on descriptor 1 stays open in the child, so
    // the reader sees end of file once the child and anything inheriting it close that descriptor.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) runtime::raise_os_error(errno);
    detail::UniqueFd read_end(pipe_fds[0]);
    detail::UniqueFd write_end(pipe_fds[1]);
    detail::SpawnSettings settings;
    // The children start with the default action for broken pipes and oversized files,
    // whatever this process does with those signals.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(settings.attributes(), &defaults);
    // Signals this process holds back (to dispatch them in its main thread) are not
    // held back in the children.
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(settings.attributes(), &no_mask);
    posix_spawnattr_setflags(settings.attributes(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // Standard error gets no action and is inherited unchanged.
    if (stdin_fd) posix_spawn_file_actions_adddup2(settings.actions(), *stdin_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(settings.actions(), write_end.get(), STDOUT_FILENO);

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, args[0], settings.actions(), settings.attributes(),
                                   args.data(), environ);
    if (err != 0) runtime::raise_os_error(err, argv.front());
    // Only the read end is handed over; the parent must not keep the write end open, or
    // read_stdout would never reach end of file.
    return DirectChild(pid, read_end.release());
}

DirectChild::DirectChild(DirectChild&& other) noexcept
    : pid_(other.pid_), stdout_fd_(other.stdout_fd_) {
    // Reset so the moved-from object neither closes the pipe nor waits.
    other.pid_ = -1;
    other.stdout_fd_ = -1;
}

DirectChild::~DirectChild() {
    // Closing first means a child still writing gets SIGPIPE (default action) instead of blocking,
    // so the wait below can finish.
    close_stdout();
    int status = 0;
    if (pid_ > 0)
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
}

void DirectChild::close_stdout() {
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    stdout_fd_ = -1;
}

std::string DirectChild::read_stdout() {
    std::string out;
    char buffer[65536];
    while (stdout_fd_ >= 0) {
        // Retries on EINTR; other read errors raise and leave the descriptor open for the
        // destructor.
        const ssize_t got = ::read(stdout_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) runtime::raise_os_error(errno);
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close_stdout();
    return out;
}

int DirectChild::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) runtime::raise_os_error(errno);
    }
    // Prevents the destructor from waiting again. A child killed by SIGKILL returns -9.
    pid_ = -1;
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

int run_discarding_output(const std::vector<std::string>& argv) {
    DirectChild child = DirectChild::start(argv);
    // Draining before the wait keeps a child with much output from blocking on a full pipe.
    child.read_stdout();
    return child.wait();
}

}  // namespace vorn::actor
