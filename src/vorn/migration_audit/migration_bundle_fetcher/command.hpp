#pragma once
// Stand-in for vorn.migration_audit.migration_bundle_fetcher.command, which the platform
// normally provides: the download side's own runner, which reports the exit code too.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::fetcher_command {

// Exit code reported for a run stopped at its time-out (never 0).
inline constexpr int kTimedOutCode = 124;

class Command {
  public:
    // Runs cmd without a shell and returns (exit code, standard output followed by
    // standard error). A program that cannot be started gives 127, a signal 128 + signal.
    static std::pair<int, std::string> run_single_cmd(const std::vector<std::string>& cmd,
                                                      std::optional<int> timeout = std::nullopt);
};

}  // namespace vorn::fetcher_command
