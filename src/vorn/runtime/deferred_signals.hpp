#pragma once
// Signals whose handling must not run in signal context: handlers that log, delete files,
// pause or end the process by throwing. The installed signal-context handler only records
// the signal (a flag, and one byte into a close-on-exec self-pipe so that a blocked wait
// wakes up); the recorded callback runs later in the thread that reaches a dispatch point:
//   - dispatch_pending_signals(), which the launcher calls between its steps;
//   - every wait built on wait_readable() and sleep_seconds() below, and every system call
//     wrapped in retry_on_interrupt(), which the blocking operations of the library use.
// A callback may throw (for example runtime::SystemExit); the exception leaves the dispatch
// point and unwinds through the interrupted call. Dispatch never nests: a signal that comes
// while a callback runs waits for the next dispatch point.
#include <cerrno>
#include <functional>

namespace vorn::runtime {

// signum, and the interrupted execution context (always null here).
using SignalCallback = std::function<void(int signum, void* frame)>;

// Records signum from now on and runs callback for it at the next dispatch point. Call it
// from the main thread. Blocking system calls are interrupted (no automatic restart), so
// the waits above notice the signal at once.
void install_deferred_handler(int signum, SignalCallback callback);
// Gives signum back its default action and forgets a pending occurrence.
void restore_default_handler(int signum);

bool signal_pending() noexcept;
// A descriptor that turns readable when a signal is recorded, for waits that poll
// descriptors of their own (then dispatch_pending_signals()); -1 before the first handler.
int signal_wake_fd() noexcept;
// Runs the callbacks of the signals recorded since the last dispatch, lowest number first.
void dispatch_pending_signals();

// Waits until fd is readable (or at end of input); dispatches recorded signals meanwhile.
// timeout_seconds < 0 waits without limit. Returns false when the time ran out.
bool wait_readable(int fd, double timeout_seconds = -1);

// Pauses the calling thread; recorded signals are dispatched during the pause.
void sleep_seconds(double seconds);

// Repeats a system call that failed with EINTR, dispatching the recorded signals first.
template <typename Call>
auto retry_on_interrupt(Call call) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR) return result;
        dispatch_pending_signals();
    }
}

}  // namespace vorn::runtime
