/*
 * Opens a file read-only through DocStoreLink::enter and reads it to the end with
 * OpenFile::read_all; the descriptor closes when the OpenFile is destroyed.
 */
#include "vorn/migration_audit/database/db_connetors/doc_store_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/runtime/errors.hpp"

namespace vorn::doc_store_link {

OpenFile::~OpenFile() {
    // The constructor accepts any fd, so a negative one is never closed.
    if (fd_ >= 0) ::close(fd_);
}

std::string OpenFile::read_all() {
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        // A read of 0 bytes marks end of file; larger files take several 64 KiB chunks.
        if (got == 0) break;
        if (got < 0) {
            // A read interrupted by a signal is retried rather than raised.
            if (errno == EINTR) continue;
            runtime::raise_os_error(errno);
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

OpenFile& DocStoreLink::enter() {
    // The mode is checked before any open, so a bad mode never opens a descriptor.
    if (mode != "r") throw runtime::ValueError("invalid mode: '" + mode + "'");
    const int fd = ::open(db_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) runtime::raise_os_error(errno, db_path);
    // emplace destroys any OpenFile from an earlier enter, closing its descriptor, before storing
    // the new one.
    return _connector.emplace(fd);
}

}  // namespace vorn::doc_store_link
