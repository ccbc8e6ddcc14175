#include "vorn/migration_audit/component/decompress/root_inflater/unpack_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "vorn/runtime/errors.hpp"

namespace vorn::root_inflater {

UnpackTarget::UnpackTarget(const std::string& folder) : folder_(folder) {
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        runtime::raise_os_error(errno, folder);
    std::string name = folder + "/.unpacking-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd_ < 0) runtime::raise_os_error(errno, folder);
    fallback_name_ = buffer.data();
    try {
        fallback_on_signal_.emplace(fallback_name_);
    } catch (...) {
        ::close(fd_);
        ::unlink(fallback_name_.c_str());
        throw;
    }
}

UnpackTarget::~UnpackTarget() {
    if (fd_ >= 0) ::close(fd_);
    if (!fallback_name_.empty() && !published_) ::unlink(fallback_name_.c_str());
}

void UnpackTarget::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            runtime::raise_os_error(errno, folder_);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool UnpackTarget::publish(const std::string& path, const std::string& like) {
    struct stat source {};
    if (::stat(like.c_str(), &source) != 0) runtime::raise_os_error(errno, like);
    if (::fchmod(fd_, source.st_mode & 07777) != 0) runtime::raise_os_error(errno, path);
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(fd_, times) != 0) runtime::raise_os_error(errno, path);
    // A link never replaces an existing file, so a file of that name is kept as it is.
    // Linking the descriptor itself needs a privilege; its /proc name does not, but /proc
    // may be missing.
    int linked = 0;
    if (fallback_name_.empty()) {
        linked = ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) {
            linked = ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), AT_FDCWD,
                              path.c_str(), AT_SYMLINK_FOLLOW);
        }
    } else {
        linked = ::link(fallback_name_.c_str(), path.c_str());
    }
    if (linked != 0) {
        if (errno == EEXIST) return false;
        runtime::raise_os_error(errno, path);
    }
    if (!fallback_name_.empty()) {
        // The published name is a link of its own: a signal from here on takes nothing.
        fallback_on_signal_.reset();
        ::unlink(fallback_name_.c_str());
    }
    published_ = true;
    return true;
}

}  // namespace vorn::root_inflater
