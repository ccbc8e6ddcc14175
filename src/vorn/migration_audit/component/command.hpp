#pragma once
// Starts external programs without a shell, each in a session of its own, and returns
// what they wrote to standard output.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::command {

inline constexpr int kStandardInput = 0;
inline constexpr int kFirstExtraDescriptor = 3;

struct RunOptions {
    std::optional<double> timeout;  // seconds; no value: wait as long as the program runs
    bool raise_exception = false;
    bool show_error = true;
    // Bytes any file the program writes may reach: a write past them ends the program
    // with SIGXFSZ (returncode -SIGXFSZ), without a core file. For programs that write
    // what a remote side sends, which could otherwise fill the disk.
    std::optional<std::uint64_t> max_file_size;
    // Text the program reads through a pipe that holds it whole before the program starts:
    // what must reach the program through neither its command line nor a named file (a
    // password). No value: no such pipe.
    std::optional<std::string> input;
    // Where the program finds `input`: its standard input, or descriptor 3, for a program
    // that reads a file by name and is pointed at "/proc/self/fd/3"; its standard input is
    // then the runner's own, as it is without `input`.
    int input_descriptor = kStandardInput;
    // "NAME=value" entries that the program's environment holds in place of the runner's
    // own of those names.
    std::vector<std::string> environment;
};

// What one program left: its standard output and, when it ran to an end, its exit
// status (the negative signal number when a signal ended it) and its standard error.
struct CompletedRun {
    std::string out;
    std::optional<int> returncode;
    // Its standard error, as text: a caller that reports why the program failed can quote
    // the program's own words (a full disk, say) rather than only the exit status. The
    // credentials of the requests it printed are masked, as on a log line.
    std::string err;
};

class Command {
  public:
    using Argv = std::vector<std::string>;

    // Runs one program and returns its standard output ("\r\n" and lone "\r" become
    // "\n"), whatever its exit status; "" after a start failure, a time-out or a failed
    // wait, each logged, unless raise_exception asks for the failure itself
    // (runtime::OSError, runtime::TimeoutExpired).
    static std::string run_single_cmd(const Argv& cmd, const RunOptions& options = {});
    // The same run, for callers that judge the program by its exit status; returncode has
    // no value where run_single_cmd returns "" for a failure of its own.
    static CompletedRun run_single_cmd_status(const Argv& cmd, const RunOptions& options = {});

    // Runs a pipeline and returns the last stage's standard output. A time-out is
    // always raised as runtime::TimeoutExpired.
    static std::string run_mult_cmd(const std::vector<Argv>& cmds, const RunOptions& options = {});

    // ['a', 'b'] and [['a', 'b'], ['c']]: how commands appear in log lines.
    static std::string text_form(const Argv& cmd);
    static std::string text_form(const std::vector<Argv>& cmds);
};

}  // namespace vorn::command
