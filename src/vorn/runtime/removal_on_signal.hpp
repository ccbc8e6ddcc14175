#pragma once
// Folders that SIGINT, SIGTERM, SIGHUP and SIGQUIT take with them, and children whose
// process groups they end. An upgrade check may be deep in a long computation when Ctrl-C
// comes, with no point at which to stop and unwind, so the work runs in the signal handler
// itself: it uses only async-signal-safe system calls on paths and process ids fixed
// beforehand, and the process then ends by the signal as it would have without it.
// The handler is installed only where those signals have their default action, and only
// while a folder or a child is registered.
#include <sys/types.h>

#include <memory>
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

// The start of a child that leads a process group of its own. While the object lives the
// signals above wait, so a child cannot be started and missed; started() records it, and
// from then on those signals send SIGTERM (and SIGCONT) to its group until
// forget_child_group(). Records only ids of unreaped children: such an id cannot be
// reused, so the group signalled is always the one this process started.
class ChildStart {
  public:
    ChildStart();
    ~ChildStart();
    ChildStart(const ChildStart&) = delete;
    ChildStart& operator=(const ChildStart&) = delete;
    void started(pid_t pid);

  private:
    struct Held;
    std::unique_ptr<Held> held_;
};

// Call before the child is reaped.
void forget_child_group(pid_t pid);

}  // namespace vorn::runtime
