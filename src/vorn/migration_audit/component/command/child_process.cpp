#include "vorn/migration_audit/component/command/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "vorn/runtime/errors.hpp"

namespace vorn::command::detail {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) runtime::raise_os_error(errno);
    return {Fd(fds[0]), Fd(fds[1])};
}

namespace {

// Closes every descriptor from 3 up except keep_fd, without allocating.
void close_other_descriptors(int keep_fd) {
    const auto close_span = [](unsigned first, unsigned last) {
        if (first > last) return;
        if (::syscall(SYS_close_range, first, last, 0) == 0) return;
        for (unsigned fd = first; fd <= std::min(last, 65535u); ++fd) ::close(static_cast<int>(fd));
    };
    close_span(3, static_cast<unsigned>(keep_fd) - 1);
    close_span(static_cast<unsigned>(keep_fd) + 1, ~0u);
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_in_child(const ChildSpec& spec, char* const* argv, int stdout_fd, int stderr_fd,
                                int error_fd) {
    const auto fail = [error_fd]() {
        const int err = errno;
        [[maybe_unused]] auto written = ::write(error_fd, &err, sizeof err);
        ::_exit(127);
    };
    ::setsid();
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    sigset_t empty;
    ::sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    if (spec.stdin_fd && ::dup2(*spec.stdin_fd, STDIN_FILENO) < 0) fail();
    if (::dup2(stdout_fd, STDOUT_FILENO) < 0) fail();
    if (::dup2(stderr_fd, STDERR_FILENO) < 0) fail();
    // Every other descriptor is close-on-exec or closed here; error_fd closes at exec.
    close_other_descriptors(error_fd);
    ::execvp(argv[0], argv);
    fail();
}

std::mutex abandoned_mutex;
std::vector<pid_t> abandoned_children;

}  // namespace

StartedChild start_child(const ChildSpec& spec) {
    const auto& args = *spec.argv;
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) throw runtime::ValueError("embedded null byte");
    }
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    Pipe out = make_pipe();
    Pipe err;
    Fd devnull;
    if (spec.discard_stderr) {
        devnull = Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!devnull) runtime::raise_os_error(errno, "/dev/null");
    } else {
        err = make_pipe();
    }
    Pipe exec_error = make_pipe();
    const int stderr_fd = spec.discard_stderr ? devnull.get() : err.write.get();

    const pid_t pid = ::fork();
    if (pid < 0) runtime::raise_os_error(errno);
    if (pid == 0) exec_in_child(spec, argv.data(), out.write.get(), stderr_fd, exec_error.write.get());

    exec_error.write.reset();
    out.write.reset();
    err.write.reset();
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(exec_error.read.get(), &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    if (n == sizeof child_errno) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        runtime::raise_os_error(child_errno, args[0]);
    }
    return {pid, std::move(out.read), std::move(err.read)};
}

WaitResult wait_child(StartedChild& child, std::optional<std::chrono::steady_clock::time_point> deadline) {
    using clock = std::chrono::steady_clock;
    WaitResult result;
    const auto remaining_ms = [&]() -> int {
        if (!deadline) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    };
    char buffer[65536];
    while (child.stdout_read || child.stderr_read) {
        pollfd fds[2];
        int count = 0;
        if (child.stdout_read) fds[count++] = {child.stdout_read.get(), POLLIN, 0};
        if (child.stderr_read) fds[count++] = {child.stderr_read.get(), POLLIN, 0};
        const int timeout = remaining_ms();
        if (deadline && timeout == 0) {
            result.timed_out = true;
            return result;
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            runtime::raise_os_error(errno);
        }
        if (ready == 0) continue;
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Fd& source = fds[i].fd == child.stdout_read.get() ? child.stdout_read : child.stderr_read;
            std::string& sink = &source == &child.stdout_read ? result.out : result.err;
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got > 0) {
                sink.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                source.reset();
            }
        }
    }
    while (true) {
        const pid_t done = ::waitpid(child.pid, &result.status, deadline ? WNOHANG : 0);
        if (done == child.pid) return result;
        if (done < 0 && errno != EINTR) runtime::raise_os_error(errno);
        if (deadline && clock::now() >= *deadline) {
            result.timed_out = true;
            return result;
        }
        if (deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void abandon(pid_t pid) {
    std::lock_guard lock(abandoned_mutex);
    abandoned_children.push_back(pid);
}

void reap_abandoned() {
    std::lock_guard lock(abandoned_mutex);
    std::erase_if(abandoned_children, [](pid_t pid) {
        int status;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

}  // namespace vorn::command::detail
