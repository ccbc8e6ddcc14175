/*
 * Keeps a single instance running by holding an exclusive flock on COMMON_PID_FILE, and tidies up
 * when a termination signal is handled. lockfile_acquire returns the locked descriptor.
 * lockfile_release reads the descriptor back from shared_vars under "vorn_lock", unlocks and
 * closes it, and stores "-1" there. signal_handler removes the temporary files and then releases
 * the lock, also when the cleanup throws, before ending with SystemExit(1).
 */
#include "vorn/common/actor/single_instance.hpp"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <any>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/paths.hpp"
#include "vorn/common/actor/unique_fd.hpp"
#include "vorn/common/shared_vars.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/deferred_signals.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor {

namespace {

constexpr char kLockKey[] = "vorn_lock";
constexpr char kNoLock[] = "-1";

std::string system_error_text(int err) {
    // This is the message text that runtime::OSError gives for err.
    return runtime::OSError(err, std::strerror(err)).what();
}

// The released state may be stored as std::string or as const char*; both are compared with "-1".
bool is_no_lock(const std::any& value) {
    if (const auto* text = std::any_cast<std::string>(&value)) return *text == kNoLock;
    if (const auto* text = std::any_cast<const char*>(&value))
        return std::string_view(*text) == kNoLock;
    return false;
}

// Both int and long are accepted, and long is narrowed to int.
std::optional<int> descriptor_of(const std::any& value) {
    if (const auto* fd = std::any_cast<int>(&value)) return *fd;
    if (const auto* fd = std::any_cast<long>(&value)) return static_cast<int>(*fd);
    return std::nullopt;
}

}  // namespace

int lockfile_acquire() {
    detail::UniqueFd lock = detail::open_file(COMMON_PID_FILE, O_RDWR | O_CREAT, 0600);
    // LOCK_NB makes a lock held elsewhere fail at once rather than wait for the other instance to
    // end.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        logger::log().error("flock vorn.lock failed, %s", system_error_text(err));
        ::close(lock.release());
        logger::log().error("Vorn is still running, exit.");
        throw runtime::SystemExit(1);
    }
    // Ownership passes to the caller, and the lock lasts while this descriptor stays open.
    return lock.release();
}

void lockfile_release() {
    const std::any value = shared_vars::get_value(kLockKey);
    // Nothing stored means the launcher never took the lock: there is nothing to give up.
    if (!value.has_value() || is_no_lock(value)) return;
    const std::optional<int> fd = descriptor_of(value);
    // A stored value of any other type raises TypeError.
    if (!fd) throw runtime::TypeError("vorn_lock holds neither a descriptor nor \"-1\"");
    // If unlocking or closing fails, the stored descriptor stays in shared_vars and the failure is
    // only logged.
    if (::flock(*fd, LOCK_UN) != 0 || ::close(*fd) != 0) {
        logger::log().error("flock and close vorn lock fd: %d failed, %s", *fd,
                            system_error_text(errno));
        return;
    }
    // Storing "-1" makes any later release return at once.
    shared_vars::set_value(kLockKey, std::string(kNoLock));
}

void do_clean_before_terminated() {
    for (std::string_view list : COMMON_TEMP_FILES) {
        const std::string path(list);
        if (!path_exists(path)) continue;
        // A failed unlink is retried once after two seconds, and a second failure raises OSError
        // for that path.
        if (::unlink(path.c_str()) == 0) continue;
        runtime::sleep_seconds(2);
        logger::log().debug("Wait 2s for other processes.");
        if (::unlink(path.c_str()) != 0) runtime::raise_os_error(errno, path);
    }
}

void signal_handler(int signum, void* frame) {
    logger::log().info("clean system before terminating");
    try {
        do_clean_before_terminated();
    } catch (...) {
        lockfile_release();
        throw;
    }
    lockfile_release();
    std::cout << "\nVorn Terminated, exit.\n" << std::flush;
    throw runtime::SystemExit(1);
}

}  // namespace vorn::actor
