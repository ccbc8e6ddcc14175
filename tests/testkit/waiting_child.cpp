/*
 * Forks a child that runs make, keeps the result alive, writes one byte to a pipe and pauses until
 * signalled. The parent blocks on that byte, so the constructor returns only once the child holds
 * what make built; otherwise it kills the child and throws. end_with signals the child, reaps it
 * and clears pid_.
 */
#include "testkit/waiting_child.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vorn::testkit {

WaitingChild::WaitingChild(const std::function<std::shared_ptr<void>()>& make) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(ready[0]);
        try {
            const std::shared_ptr<void> held = make();
            const char done = 1;
            if (::write(ready[1], &done, 1) == 1) {
                for (;;) ::pause();
            }
        } catch (...) {
        }
        ::_exit(2);
    }
    ::close(ready[1]);
    char done = 0;
    // Gets 0 (end of file) if the child dies before writing, because the parent's own write end is
    // already closed.
    const ssize_t got = ::read(ready[0], &done, 1);
    ::close(ready[0]);
    if (got != 1) {
        kill();
        throw std::runtime_error("the waiting child could not make what it holds");
    }
}

WaitingChild::~WaitingChild() {
    kill();
}

void WaitingChild::kill() {
    if (pid_ > 0) end_with(SIGKILL);
}

int WaitingChild::end_with(int signum) {
    if (pid_ <= 0) throw std::runtime_error("the waiting child has ended already");
    ::kill(pid_, signum);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    pid_ = -1;
    return status;
}

}  // namespace vorn::testkit
