#include "vorn/runtime/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

namespace {

void write_all(int fd, const std::string& content, const std::string& path) {
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) raise_os_error(errno, path);
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

PrivateFile::PrivateFile(const std::string& name, const std::string& content) {
    const char* tmpdir = std::getenv("TMPDIR");
    // Absolute, so that the removal on a signal finds it from any working directory.
    std::string pattern =
        (std::filesystem::absolute(tmpdir && *tmpdir ? tmpdir : "/tmp") / "vorn-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) raise_os_error(errno, pattern);
    folder_ = pattern;
    path_ = folder_ + "/" + name;
    try {
        // mkdtemp's 0700 less the umask: the owner needs the search bit to reach the file.
        if (::chmod(folder_.c_str(), 0700) != 0) raise_os_error(errno, folder_);
        // Registered before the file holds anything, so no signal can leave it behind.
        removal_on_signal_.emplace(folder_);
        const int fd =
            ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) raise_os_error(errno, path_);
        try {
            // A umask cannot take the owner's read bit from the program that reads it.
            if (::fchmod(fd, 0600) != 0) raise_os_error(errno, path_);
            write_all(fd, content, path_);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0) raise_os_error(errno, path_);
    } catch (...) {
        remove();
        throw;
    }
}

PrivateFile::~PrivateFile() {
    remove();
}

void PrivateFile::remove() const {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

}  // namespace vorn::runtime
