#pragma once
#include <string>

#include "vorn/migration_audit/component/command.hpp"

namespace vorn::command {

// How a run that did not succeed ended, for messages: "exited with status 2" or "could
// not run".
std::string failure_text(const CompletedRun& run);

}  // namespace vorn::command
