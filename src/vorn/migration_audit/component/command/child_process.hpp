#pragma once
// One child process started without a shell, in a session of its own, with pipes for
// its standard output and standard error. Until it is reaped, a signal that ends the run
// ends its process group too (runtime::ChildStart).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::command::detail {

// A descriptor closed when the object goes.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};
Pipe make_pipe();

struct ChildSpec {
    const std::vector<std::string>* argv = nullptr;
    // Where the child's standard input comes from: the runner's own (no value) or a
    // descriptor.
    std::optional<int> stdin_fd;
    // A descriptor the child gets as its descriptor 3, the only one beyond the standard three.
    std::optional<int> extra_fd;
    // "NAME=value" entries in place of the runner's own of those names; null: none.
    const std::vector<std::string>* environment = nullptr;
    bool discard_stderr = false;
    // Bytes any file the program writes may reach (see RunOptions::max_file_size).
    std::optional<std::uint64_t> max_file_size;
};

struct StartedChild {
    pid_t pid = -1;
    Fd stdout_read;
    Fd stderr_read;  // not set when stderr is discarded
};

// Raises runtime::OSError (or FileNotFoundError) when the program cannot be executed and
// runtime::ValueError for an argument holding a NUL byte.
StartedChild start_child(const ChildSpec& spec);

struct WaitResult {
    bool timed_out = false;
    int status = 0;
    std::string out;
    std::string err;
};

// Reads both streams together until they close, then waits for the exit, all within the
// deadline (none: no limit). On a time-out the child is not waited for.
WaitResult wait_child(StartedChild& child,
                      std::optional<std::chrono::steady_clock::time_point> deadline);

// Children the runner stopped waiting for are reaped later, so none stays a zombie.
void abandon(pid_t pid);
void reap_abandoned();

}  // namespace vorn::command::detail
