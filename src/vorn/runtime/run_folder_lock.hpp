#pragma once
// A folder that a run makes for itself and removes at its end holds a lock file while the
// run lives. A run ended by SIGKILL or by the kernel's out-of-memory killer removes
// nothing, but the kernel drops its lock, so a later run can tell its folder from one
// still in use and remove it.
#include <functional>
#include <string>

namespace vorn::runtime {

// The lock of one folder, held while the object lives. Taken on a fresh folder before
// anything else is put in it. Programs the run starts do not inherit it: one that
// outlived a killed run would keep the folder for ever. Where no lock can be had (a file
// system without locks, no room for the file) the folder gets none and no later run ever
// takes it, as before there were locks; the run goes on all the same.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Removes the lock file and lets the lock go: the folder stays, finished, and no
    // later run takes it.
    void release() noexcept;

  private:
    std::string path_;
    int fd_ = -1;
};

// Calls act when the folder holds a lock file that no process holds, with that lock
// taken for the call so that two runs never act on one folder together; returns whether
// it did. Only a real directory of this user is looked at. A folder without a lock file
// is left alone: a run may have only just made it, or an older build that made none may
// still be using it, and nothing tells these apart from a run that is gone.
bool act_on_abandoned(const std::string& folder, const std::function<void()>& act);

// Removes, with everything in them, the abandoned folders directly inside parent whose
// names begin with prefix, and returns how many it removed; one listing of parent, and a
// missing parent is no error.
int remove_abandoned_folders(const std::string& parent, const std::string& prefix) noexcept;

}  // namespace vorn::runtime
