#pragma once
// A process forked from the test that makes something and then waits, holding what it
// made (its locks, its open files, its signal handlers), until the test kills it.
#include <sys/types.h>

#include <functional>
#include <memory>

namespace vorn::testkit {

class WaitingChild {
  public:
    // make runs in the child; what it returns is kept there. Throws when make fails.
    explicit WaitingChild(const std::function<std::shared_ptr<void>()>& make);
    // A child still waiting is killed.
    ~WaitingChild();
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    pid_t pid() const { return pid_; }
    // SIGKILL and reaped: what kill -9 or the out-of-memory killer leaves behind.
    void kill();
    // Sends the signal and returns the wait status once the child has ended.
    int end_with(int signum);

  private:
    pid_t pid_ = -1;
};

}  // namespace vorn::testkit
