#pragma once
#include <cstddef>
#include <string>

#include "vorn/migration_audit/component/command.hpp"

namespace vorn::command {

// How a run that did not succeed ended, for messages: "could not run", or "exited with
// status 2" followed by what the program wrote to standard error, its lines joined with
// "; " (the first kFailureLines of them), so that the message says why without a log.
std::string failure_text(const CompletedRun& run);

inline constexpr std::size_t kFailureLines = 10;

}  // namespace vorn::command
