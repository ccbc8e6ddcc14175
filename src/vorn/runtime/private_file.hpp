#pragma once
// A file that only this process's user may read, for what must not be seen by others (a
// password handed to a child program): mode 0600, in a folder of its own with mode 0700
// and an unguessable name, so no other user can read it, replace it or find it first.
// The folder goes with the object, or with a signal that ends the run (RemovedOnSignal);
// only SIGKILL leaves it, still closed to other users.
#include <optional>
#include <string>

#include "vorn/runtime/removal_on_signal.hpp"

namespace vorn::runtime {

class PrivateFile {
  public:
    // Writes content to a file called name in a new folder below the temporary directory
    // (TMPDIR, else /tmp). Raises OSError when it cannot be made whole; nothing then stays.
    PrivateFile(const std::string& name, const std::string& content);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    void remove() const;

    std::string folder_;
    std::string path_;
    std::optional<RemovedOnSignal> removal_on_signal_;
};

}  // namespace vorn::runtime
