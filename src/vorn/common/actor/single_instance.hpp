#pragma once
// The single-instance lock of the upgrade tool and the clean-up when its process is told
// to terminate.
//
// Lock: an exclusive, non-blocking flock(2) on COMMON_PID_FILE, held through the returned
// descriptor (close-on-exec). The launcher stores that descriptor in the value store under
// "vorn_lock"; lockfile_release finds it there and writes the text "-1" back.
//
// Termination: the launcher installs signal_handler for the signals of its choice with
//     runtime::install_deferred_handler(SIGTERM, actor::signal_handler);
// The part that runs in signal context only records the signal. signal_handler itself runs
// later in the main thread, at the next dispatch point: every wait of the library (program
// output and exit in shell_cmd, operator answers, pauses) and each call of
// runtime::dispatch_pending_signals() that the launcher makes between its steps. There it
// logs, deletes the temporary lists, releases the lock, writes its farewell and throws
// runtime::SystemExit(1).
//
// Orderly exit: SystemExit is no std::exception, so it unwinds through the callers' RAII
// clean-up and their ordinary error handlers; the launcher's main() catches it and returns
// its status, so exit handlers run and buffered output is flushed. lockfile_acquire ends a
// process that finds the lock held the same way.
#include "vorn/runtime/system_exit.hpp"

namespace vorn::actor {

// Opens (creating it with mode 0600) and locks COMMON_PID_FILE and returns the descriptor.
// When the lock is held elsewhere, logs "flock vorn.lock failed, <error>" and "Vorn is
// still running, exit." and throws runtime::SystemExit(1). A lock file that cannot be
// opened raises runtime::OSError.
int lockfile_acquire();

// Unlocks and closes the descriptor stored under "vorn_lock" and stores "-1". Does nothing
// when "-1" or nothing is stored. A failed unlock or close is logged ("flock and close vorn
// lock fd: <fd> failed, <error>") and leaves the descriptor stored. A stored value that is
// neither a descriptor nor "-1" raises runtime::TypeError.
void lockfile_release();

// Deletes the temporary file lists of COMMON_TEMP_FILES that exist. A list that resists
// deletion gets one more try after 2 seconds; a second failure raises runtime::OSError and
// leaves the later lists in place.
void do_clean_before_terminated();

// The termination handler (signum and frame are ignored): logs "clean system before
// terminating", deletes the temporary lists, then releases the lock (so a process that
// takes the lock next never loses its own lists), writes "\nVorn Terminated, exit.\n" to
// standard output and throws runtime::SystemExit(1). When the clean-up fails, the lock is
// still released and the clean-up's error propagates instead; the farewell is not written.
[[noreturn]] void signal_handler(int signum, void* frame);

}  // namespace vorn::actor
