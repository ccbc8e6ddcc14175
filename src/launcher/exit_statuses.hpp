#pragma once
// The exit statuses a command's help lists: its own, then those every subcommand shares
// (an error, a refused command line, a signal).
#include <string>
#include <utility>
#include <vector>

namespace vorn::launcher {

// One status and when a run ends with it.
using ExitStatus = std::pair<std::string, std::string>;

// The status the launcher ends with when an error stops the operation.
inline constexpr int kErrorStatus = 1;

// The help footer of a subcommand: its own statuses followed by the shared ones.
std::string subcommand_exit_statuses(const std::vector<ExitStatus>& own);

// The help footer of the launcher itself.
std::string launcher_exit_statuses();

}  // namespace vorn::launcher
