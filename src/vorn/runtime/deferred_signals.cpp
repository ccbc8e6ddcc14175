#include "vorn/runtime/deferred_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <time.h>
#include <array>
#include <cmath>
#include <csignal>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

namespace {

// Written in signal context, read by the dispatching thread.
volatile std::sig_atomic_t pending[NSIG] = {};
volatile std::sig_atomic_t any_pending = 0;
// The write end is touched in signal context; both ends are non-blocking and close-on-exec.
int wake_pipe[2] = {-1, -1};

std::array<SignalCallback, NSIG>& callbacks() {
    static std::array<SignalCallback, NSIG> registered;
    return registered;
}

bool dispatching = false;

extern "C" void record_signal(int signum) {
    const int saved_errno = errno;
    pending[signum] = 1;
    any_pending = 1;
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

void ensure_wake_pipe() {
    if (wake_pipe[0] >= 0) return;
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) raise_os_error(errno);
}

void drain_wake_pipe() {
    char buffer[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

double monotonic_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Polls fd (or nothing when fd < 0) together with the wake pipe. Returns true when fd is
// ready, false when the time ran out.
bool wait_with_signals(int fd, double timeout_seconds) {
    const double deadline = timeout_seconds < 0 ? -1 : monotonic_seconds() + timeout_seconds;
    for (;;) {
        dispatch_pending_signals();
        int timeout_ms = -1;
        if (deadline >= 0) {
            const double left = deadline - monotonic_seconds();
            if (left <= 0) return false;
            timeout_ms = static_cast<int>(std::ceil(left * 1000));
        }
        std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wake_pipe[0], POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            raise_os_error(errno);
        }
        if (fds[1].revents != 0) drain_wake_pipe();
        if (fd >= 0 && fds[0].revents != 0) {
            dispatch_pending_signals();
            return true;
        }
    }
}

}  // namespace

void install_deferred_handler(int signum, SignalCallback callback) {
    if (signum <= 0 || signum >= NSIG) throw ValueError("signal number out of range");
    ensure_wake_pipe();
    callbacks()[signum] = std::move(callback);
    struct sigaction action {};
    action.sa_handler = record_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: blocked calls return EINTR and see the signal
    if (::sigaction(signum, &action, nullptr) != 0) raise_os_error(errno);
}

void restore_default_handler(int signum) {
    if (signum <= 0 || signum >= NSIG) throw ValueError("signal number out of range");
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signum, &action, nullptr) != 0) raise_os_error(errno);
    pending[signum] = 0;
    callbacks()[signum] = nullptr;
}

bool signal_pending() noexcept {
    return any_pending != 0;
}

int signal_wake_fd() noexcept {
    return wake_pipe[0];
}

void dispatch_pending_signals() {
    if (dispatching) return;
    // Emptied on every call, so that a wait polling signal_wake_fd() does not spin on a
    // byte whose signal an earlier dispatch already handled.
    drain_wake_pipe();
    if (!any_pending) return;
    dispatching = true;
    struct Reset {
        ~Reset() { dispatching = false; }
    } reset;
    any_pending = 0;
    for (int signum = 1; signum < NSIG; ++signum) {
        if (!pending[signum]) continue;
        pending[signum] = 0;
        const SignalCallback callback = callbacks()[signum];
        if (!callback) continue;
        try {
            callback(signum, nullptr);
        } catch (...) {
            // What is still recorded waits for the next dispatch point.
            for (int later = signum + 1; later < NSIG; ++later) {
                if (pending[later]) any_pending = 1;
            }
            throw;
        }
    }
}

bool wait_readable(int fd, double timeout_seconds) {
    ensure_wake_pipe();
    return wait_with_signals(fd, timeout_seconds);
}

void sleep_seconds(double seconds) {
    ensure_wake_pipe();
    if (seconds > 0) wait_with_signals(-1, seconds);
    dispatch_pending_signals();
}

}  // namespace vorn::runtime
