#include "vorn/migration_audit/migration_bundle_fetcher/command.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>

#include "vorn/migration_audit/component/command/child_process.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::fetcher_command {

namespace detail = command::detail;

std::pair<int, std::string> Command::run_single_cmd(const std::vector<std::string>& cmd,
                                                    std::optional<int> timeout) {
    detail::reap_abandoned();
    if (cmd.empty()) return {127, "empty command"};
    detail::StartedChild child;
    try {
        child = detail::start_child({.argv = &cmd});
    } catch (const std::exception& e) {
        return {127, e.what()};
    }
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timeout) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*timeout);
    detail::WaitResult result;
    try {
        result = detail::wait_child(child, deadline);
    } catch (...) {
        // The run ends (a signal, a failed wait): the program must not go on without it.
        // TERM, as audit and collect send it: rpm holds TERM back until its transaction
        // leaves the package database whole, where KILL (yum install of the download
        // tools) would cut it there. CONT wakes a stopped group so that it sees the TERM.
        ::killpg(child.pid, SIGTERM);
        ::killpg(child.pid, SIGCONT);
        detail::abandon(child.pid);
        throw;
    }
    if (result.timed_out) {
        ::kill(child.pid, SIGKILL);
        ::killpg(child.pid, SIGKILL);
        detail::abandon(child.pid);
        return {kTimedOutCode, runtime::to_valid_utf8(result.out + result.err)};
    }
    const int code =
        WIFEXITED(result.status) ? WEXITSTATUS(result.status) : 128 + WTERMSIG(result.status);
    return {code, runtime::to_valid_utf8(result.out + result.err)};
}

}  // namespace vorn::fetcher_command
