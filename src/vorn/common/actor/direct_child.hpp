#pragma once
// A program started directly from an argument vector (no shell), in the caller's session
// and working directory, with its standard output on a pipe. Used where the library runs
// a program itself rather than through shell_cmd: the package manager, its filter and
// the disk flush.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::actor {

class DirectChild {
  public:
    // Raises runtime::OSError (FileNotFoundError for a missing program) when the program
    // cannot be started. stdin_fd, when given, becomes the child's standard input.
    static DirectChild start(const std::vector<std::string>& argv,
                             std::optional<int> stdin_fd = std::nullopt);

    DirectChild(DirectChild&& other) noexcept;
    DirectChild& operator=(DirectChild&&) = delete;
    DirectChild(const DirectChild&) = delete;
    ~DirectChild();

    // The read end of the output pipe; -1 once handed on or closed.
    int stdout_fd() const { return stdout_fd_; }
    // Closes this process's end of the output pipe (after handing it to another child).
    void close_stdout();
    // Reads the output pipe to its end.
    std::string read_stdout();
    // Waits for the end: the exit code, or the negated signal number.
    int wait();

  private:
    DirectChild(pid_t pid, int stdout_fd) : pid_(pid), stdout_fd_(stdout_fd) {}

    pid_t pid_ = -1;
    int stdout_fd_ = -1;
};

// Runs argv to its end, reading and dropping its standard output; the exit status.
int run_discarding_output(const std::vector<std::string>& argv);

}  // namespace vorn::actor
