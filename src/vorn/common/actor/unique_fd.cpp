/*
 * Implements the move-only descriptor owner and the whole-file read and write helpers built on it.
 * Ownership passes by release(), which hands back the descriptor and leaves -1 behind, so at most
 * one UniqueFd closes a given descriptor. The system calls run inside retry_on_interrupt, and
 * failures raise OSError from errno.
 */
#include "vorn/common/actor/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "vorn/runtime/deferred_signals.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor::detail {

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        // The old descriptor is closed without checking the result, since a noexcept move
        // assignment cannot raise.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() noexcept {
    return std::exchange(fd_, -1);
}

// Releasing before closing leaves the object at -1 even when close fails, so the destructor never
// closes the descriptor a second time.
void UniqueFd::close() {
    const int fd = release();
    if (fd >= 0 && ::close(fd) != 0) runtime::raise_os_error(errno);
}

UniqueFd open_file(const std::string& path, int flags, mode_t mode) {
    const int fd =
        runtime::retry_on_interrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0) runtime::raise_os_error(errno, path);
    return UniqueFd(fd);
}

void write_all(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        const ssize_t written =
            runtime::retry_on_interrupt([&] { return ::write(fd, text.data(), text.size()); });
        if (written < 0) runtime::raise_os_error(errno, path);
        // A short write leaves the rest in text: of 10 bytes with 4 written, the loop sends the
        // remaining 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string read_all(int fd, const std::string& path) {
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count =
            runtime::retry_on_interrupt([&] { return ::read(fd, buffer, sizeof buffer); });
        if (count < 0) runtime::raise_os_error(errno, path);
        // A read of 0 bytes is end of file and returns everything gathered so far.
        if (count == 0) return content;
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

}  // namespace vorn::actor::detail
