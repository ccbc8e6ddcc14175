#pragma once
// Folders that SIGINT and SIGTERM take with them. An upgrade check may be deep in a long
// computation when Ctrl-C comes, with no point at which to stop and unwind, so the removal
// runs in the signal handler itself: it uses only async-signal-safe system calls on paths
// fixed beforehand, and the process then ends by the signal as it would have without it.
// The handler is installed only where SIGINT and SIGTERM have their default action.
#include <string>

namespace vorn::runtime {

class RemovedOnSignal {
  public:
    // Up to a few folders at a time; raises ValueError for one more or a path too long.
    explicit RemovedOnSignal(const std::string& path);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

  private:
    int slot_;
};

}  // namespace vorn::runtime
