#include "vorn/runtime/run_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vorn::runtime {

namespace {

namespace fs = std::filesystem;

const std::string kLockName = ".vorn-run-lock";

// Whether fd, open on the lock file at path, is a lock that no process holds; it holds
// it then.
bool holds_abandoned_lock(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    // A run that finished with the folder, or another sweep, may have unlinked the file
    // between the open and the lock.
    return ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) : path_(folder + "/" + kLockName) {
    // Locked before it takes the name that a sweep looks for, so that no sweep finds the
    // file of a living run unlocked.
    std::string unnamed = path_ + ".XXXXXX";
    fd_ = ::mkostemp(unnamed.data(), O_CLOEXEC);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::rename(unnamed.c_str(), path_.c_str()) != 0) {
        ::unlink(unnamed.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderLock::release() noexcept {
    if (fd_ < 0) return;
    // Unlinked while still locked: a sweep that opened the file before finds it locked,
    // and one that locks it afterwards finds that the name no longer leads to it.
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

bool act_on_abandoned(const std::string& folder, const std::function<void()>& act) {
    struct stat folder_info {};
    if (::lstat(folder.c_str(), &folder_info) != 0 || !S_ISDIR(folder_info.st_mode) ||
        folder_info.st_uid != ::geteuid()) {
        return false;
    }
    const std::string path = folder + "/" + kLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool abandoned = holds_abandoned_lock(fd, path);
    if (abandoned) {
        try {
            act();
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    ::close(fd);
    return abandoned;
}

int remove_abandoned_folders(const std::string& parent, const std::string& prefix) noexcept {
    int removed = 0;
    try {
        std::error_code error;
        std::vector<fs::path> candidates;
        for (const auto& entry : fs::directory_iterator(parent, error)) {
            if (entry.path().filename().string().starts_with(prefix))
                candidates.push_back(entry.path());
        }
        for (const auto& folder : candidates) {
            act_on_abandoned(folder.string(), [&] {
                std::error_code failed;
                fs::remove_all(folder, failed);
                if (!failed) ++removed;
            });
        }
    } catch (...) {
        // A leftover that cannot be removed stays; it must not stop the run.
    }
    return removed;
}

}  // namespace vorn::runtime
