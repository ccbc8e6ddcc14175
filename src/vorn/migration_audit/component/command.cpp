#include "vorn/migration_audit/component/command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>

#include "vorn/migration_audit/component/command/child_process.hpp"
#include "vorn/migration_audit/component/command/run_failure.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/secret_mask.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::command {

namespace {

using logs::LOG;
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

Deadline deadline_after(const std::optional<double>& timeout) {
    if (!timeout) return std::nullopt;
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(*timeout));
}

// Output bytes become text: invalid UTF-8 is replaced rather than failing the whole
// answer, and line ends are made uniform.
std::string decode_output(const std::string& bytes) {
    std::string text = runtime::to_valid_utf8(bytes);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
            out += '\n';
        }
    }
    return out;
}

bool exited_cleanly(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A program's standard error as log lines and messages may show it: the credentials it
// printed (wget's debug output holds every request's headers) are masked while its line
// ends still mark where they end.
std::string shown_error(const std::string& err_bytes) {
    return runtime::mask_secrets(decode_output(err_bytes));
}

// Many programs (wget among them) write progress to standard error, so only a failed
// program's standard error is an error; a successful one's is kept for debugging.
void log_stderr(std::string text, bool failed) {
    std::erase(text, '\n');
    std::erase(text, '\r');
    if (failed) {
        LOG.error("command execute ERROR,Because:" + text);
    } else {
        LOG.debug("command standard error:" + text);
    }
}

// The kill sequence of a time-out: the child, then its whole process group.
void stop_timed_out(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::kill(pid, SIGTERM);
    ::killpg(pid, SIGTERM);
    detail::abandon(pid);
}

template <typename Failure>
std::string handle_failure(const Failure& failure, bool raise_exception) {
    LOG.error(std::string("Command error : ") + failure.what());
    if (raise_exception) throw failure;
    return {};
}

// Logs and rethrows (when asked) the very failure caught, keeping its type.
std::string handle_current_failure(bool raise_exception) {
    try {
        throw;
    } catch (const runtime::FileNotFoundError& e) {
        return handle_failure(e, raise_exception);
    } catch (const runtime::OSError& e) {
        return handle_failure(e, raise_exception);
    } catch (const runtime::ValueError& e) {
        return handle_failure(e, raise_exception);
    }
}

std::string input_name(int descriptor) {
    if (descriptor == kStandardInput) return "standard input";
    return "input on descriptor " + std::to_string(descriptor);
}

// The read end of a pipe that already holds the text: the program reads it whole and then
// the end of its input, and the runner never waits on the program to make room.
detail::Fd filled_pipe(const std::string& text, int descriptor) {
    detail::Pipe pipe = detail::make_pipe();
    if (::fcntl(pipe.write.get(), F_SETFL, O_NONBLOCK) != 0) runtime::raise_os_error(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count =
            ::write(pipe.write.get(), text.data() + written, text.size() - written);
        if (count >= 0) {
            written += static_cast<std::size_t>(count);
        } else if (errno == EAGAIN) {
            throw runtime::ValueError(
                input_name(descriptor) + " of " + std::to_string(text.size()) +
                " bytes is more than a pipe holds (" + std::to_string(written / 1024) + " KiB)");
        } else if (errno != EINTR) {
            runtime::raise_os_error(errno);
        }
    }
    return std::move(pipe.read);
}

}  // namespace

// A download address may carry the repository's password: no log line shows it.
std::string Command::text_form(const Argv& cmd) {
    return runtime::mask_address(runtime::list_repr(cmd));
}

std::string Command::text_form(const std::vector<Argv>& cmds) {
    std::string out = "[";
    for (size_t i = 0; i < cmds.size(); ++i) {
        if (i) out += ", ";
        out += text_form(cmds[i]);
    }
    return out + "]";
}

std::string failure_text(const CompletedRun& run) {
    if (!run.returncode) return "could not run";
    std::string text = "exited with status " + std::to_string(*run.returncode);
    std::vector<std::string> lines;
    for (const auto& line : runtime::splitlines(run.err)) {
        if (std::string kept = runtime::strip(line); !kept.empty()) lines.push_back(kept);
    }
    if (lines.empty()) return text;
    // The first lines say why; a program that complains once per record (rpm on a damaged
    // database) would otherwise make a message of thousands of lines.
    const std::size_t more = lines.size() > kFailureLines ? lines.size() - kFailureLines : 0;
    lines.resize(lines.size() - more);
    text += ": " + runtime::join(lines, "; ");
    if (more) text += " (and " + std::to_string(more) + " more lines)";
    return text;
}

std::string Command::run_single_cmd(const Argv& cmd, const RunOptions& options) {
    return run_single_cmd_status(cmd, options).out;
}

CompletedRun Command::run_single_cmd_status(const Argv& cmd, const RunOptions& options) {
    detail::reap_abandoned();
    if (cmd.empty()) throw runtime::ValueError("empty argument list");
    detail::StartedChild child;
    try {
        if (options.input_descriptor != kStandardInput &&
            options.input_descriptor != kFirstExtraDescriptor) {
            throw runtime::ValueError("no " + input_name(options.input_descriptor));
        }
        const detail::Fd input =
            options.input ? filled_pipe(*options.input, options.input_descriptor) : detail::Fd();
        const auto input_at = [&](int descriptor) {
            return input && options.input_descriptor == descriptor ? std::optional<int>(input.get())
                                                                   : std::nullopt;
        };
        child = detail::start_child({.argv = &cmd,
                                     .stdin_fd = input_at(kStandardInput),
                                     .extra_fd = input_at(kFirstExtraDescriptor),
                                     .environment = &options.environment,
                                     .max_file_size = options.max_file_size});
    } catch (...) {
        return {handle_current_failure(options.raise_exception), std::nullopt};
    }
    detail::WaitResult result;
    try {
        result = detail::wait_child(child, deadline_after(options.timeout));
    } catch (...) {
        detail::abandon(child.pid);
        return {handle_current_failure(options.raise_exception), std::nullopt};
    }
    if (result.timed_out) {
        stop_timed_out(child.pid);
        LOG.error("Command timeout : " + text_form(cmd));
        if (options.raise_exception)
            throw runtime::TimeoutExpired("Command timeout : " + text_form(cmd));
        return {};
    }
    const std::string err = shown_error(result.err);
    if (!err.empty() && options.show_error) log_stderr(err, !exited_cleanly(result.status));
    const int returncode =
        WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -WTERMSIG(result.status);
    return {decode_output(result.out), returncode, err};
}

std::string Command::run_mult_cmd(const std::vector<Argv>& cmds, const RunOptions& options) {
    detail::reap_abandoned();
    for (const auto& cmd : cmds) {
        if (cmd.empty()) throw runtime::ValueError("empty argument list");
    }
    if (cmds.empty()) {
        return handle_failure(runtime::ValueError("no command to run"), options.raise_exception);
    }
    // The first stage reads from a pipe that is closed at once: it sees the end of input.
    detail::Pipe first_input;
    try {
        first_input = detail::make_pipe();
    } catch (...) {
        return handle_current_failure(options.raise_exception);
    }
    first_input.write.reset();
    detail::Fd previous_output = std::move(first_input.read);
    detail::StartedChild last;
    for (size_t i = 0; i < cmds.size(); ++i) {
        const bool is_last = i + 1 == cmds.size();
        try {
            // Earlier stages' standard error is never read, so it goes nowhere rather
            // than into a pipe that could fill and stall them.
            auto child = detail::start_child(
                {.argv = &cmds[i], .stdin_fd = previous_output.get(), .discard_stderr = !is_last});
            previous_output.reset();
            if (is_last) {
                last = std::move(child);
            } else {
                detail::abandon(child.pid);
                previous_output = std::move(child.stdout_read);
            }
        } catch (...) {
            return handle_current_failure(options.raise_exception);
        }
    }
    detail::WaitResult result;
    try {
        result = detail::wait_child(last, deadline_after(options.timeout));
    } catch (...) {
        detail::abandon(last.pid);
        return handle_current_failure(options.raise_exception);
    }
    if (result.timed_out) {
        stop_timed_out(last.pid);
        LOG.error("Command timeout : " + text_form(cmds));
        throw runtime::TimeoutExpired("Command timeout : " + text_form(cmds));
    }
    if (!exited_cleanly(result.status) && !result.err.empty() && options.show_error)
        log_stderr(shown_error(result.err), true);
    return decode_output(result.out);
}

}  // namespace vorn::command
