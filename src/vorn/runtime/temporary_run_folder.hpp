#pragma once
// A folder that a run makes for itself in the temporary directory (TMPDIR, else /tmp). It
// goes with the object, with a signal that ends the run (RemovedOnSignal), or with a
// later run when this one was killed outright: it holds a lock while its run lives
// (FolderLock), so that such a run can tell it from the folder of a run still going.
#include <optional>
#include <string>

#include "vorn/runtime/removal_on_signal.hpp"
#include "vorn/runtime/run_folder_lock.hpp"

namespace vorn::runtime {

class TemporaryRunFolder {
  public:
    // A fresh folder of mode 0700 named prefix + six random characters; raises OSError
    // (ValueError when no signal can take one more folder).
    explicit TemporaryRunFolder(const std::string& prefix);
    ~TemporaryRunFolder();
    TemporaryRunFolder(const TemporaryRunFolder&) = delete;
    TemporaryRunFolder& operator=(const TemporaryRunFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    FolderLock lock_;
    std::optional<RemovedOnSignal> removal_on_signal_;
};

// Removes the folders in the temporary directory whose names begin with prefix and whose
// runs are gone; returns how many.
int remove_abandoned_temporary_folders(const std::string& prefix) noexcept;

}  // namespace vorn::runtime
