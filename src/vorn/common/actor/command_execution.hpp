#pragma once
// Starting external programs for the library and the upgrade stages: never through a
// shell, never in a new session, never with a time limit; standard input is inherited.
// The child alone runs in the requested directory: the calling process keeps its own
// working directory, so relative paths of the caller never change meaning behind its back.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::actor {

using Argv = std::vector<std::string>;

// Further settings of a child start. The settings the library fixes itself (standard
// input, output and error, the closing of descriptors, the working directory) are not
// among them.
struct ProgramOptions {
    // The child's whole environment, "NAME=value" items; none: the caller's environment.
    std::optional<std::vector<std::string>> env;
};

// A started child whose standard output and standard error arrive together on one pipe.
// The owner reads the output to its end and waits for the child. When the handle goes
// without a wait, the pipe is closed and an already finished child is reaped; a child
// still running is left to run (it is not killed).
class ChildProcess {
  public:
    ChildProcess(pid_t pid, int output_fd) noexcept : pid_(pid), output_fd_(output_fd) {}
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const noexcept { return pid_; }
    // Read end of the output pipe (close-on-exec); -1 once closed.
    int output_fd() const noexcept { return output_fd_; }

    // Reads the output pipe until end of file and closes it.
    std::string read_output();
    // Waits for the child; its exit code, or the negated signal number that ended it.
    // A second call returns the same status.
    int wait();
    std::optional<int> returncode() const noexcept { return status_; }

  private:
    void release() noexcept;

    pid_t pid_ = -1;
    int output_fd_ = -1;
    std::optional<int> status_;
};

// Logs "Running... ['prog', 'arg']" at debug level and starts cmd (a first item without a
// slash is looked up along PATH) in the directory root: standard input inherited,
// standard output and standard error into one new pipe, every other descriptor closed in
// the child, SIGPIPE and SIGXFSZ at their default action. root must be an existing
// directory. Start failures raise runtime::OSError (runtime::FileNotFoundError for a
// missing program or directory).
ChildProcess excute_program(const Argv& cmd, const std::string& root,
                            const ProgramOptions& options = {});

struct ShellResult {
    int status;          // exit code 0..255, or the negated number of the ending signal
    std::string output;  // standard output and error together; empty or ending in "\n"
};

// Runs command (not empty) in "/" to its end and returns its status and output, whatever
// the status. Output that is not valid UTF-8 is kept with each invalid sequence replaced
// by U+FFFD. Each output line is logged at debug level, trimmed. A program that cannot be
// started is logged as "Error running <prog>: <error>" and the error is raised again.
ShellResult shell_cmd(const Argv& command);

}  // namespace vorn::actor
