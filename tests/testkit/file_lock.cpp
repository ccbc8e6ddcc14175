/*
 * Holds an exclusive flock for the object's life. The constructor blocks until the lock is
 * granted, and closing the one owned descriptor releases it.
 */
#include "testkit/file_lock.hpp"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vorn::testkit {

FileLock::FileLock(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open the lock file " + path.string());
    while (::flock(fd_, LOCK_EX) != 0) {
        // Interrupted waits retry. Other failures close fd_ here, since a constructor that throws
        // runs no destructor.
        if (errno == EINTR) continue;
        ::close(fd_);
        throw std::runtime_error("cannot lock " + path.string());
    }
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vorn::testkit
