#pragma once
// The file an unpacking writes: it has no name until it is complete, so a refusal, a
// damaged stream or a crash half-way leaves nothing behind.
#include <optional>
#include <string>

#include "vorn/runtime/removal_on_signal.hpp"

namespace vorn::root_inflater {

class UnpackTarget {
  public:
    // An unnamed file on the file system of folder; raises the platform's error.
    explicit UnpackTarget(const std::string& folder);
    ~UnpackTarget();
    UnpackTarget(const UnpackTarget&) = delete;
    UnpackTarget& operator=(const UnpackTarget&) = delete;

    // Raises the platform's error (a full disk among them).
    void write(const char* data, std::size_t size);
    // Gives the file the permissions and times of `like` and then the name `path`;
    // false when something of that name is there already, which stays untouched.
    bool publish(const std::string& path, const std::string& like);

  private:
    std::string folder_;
    // Where the data is written when the file system has no unnamed files: a hidden name
    // that is removed unless it is published, and by a signal that ends the run.
    std::string fallback_name_;
    std::optional<runtime::RemovedOnSignal> fallback_on_signal_;
    int fd_ = -1;
    bool published_ = false;
};

}  // namespace vorn::root_inflater
