#pragma once
// The process-wide logger under the name LOG, and the rotating log file of a run.
#include <string>

#include "vorn/logger/logger.hpp"

namespace vorn::logs {

using logger::Logger;

// The platform's process-wide logger itself, not a copy.
extern Logger& LOG;

// Attaches migration-audit.log in LOG_DIR: every later line carries the client address,
// the effective user id and uuid_str. Returns the logger it was given.
Logger& add_log_file_handler(Logger& log_object, const std::string& uuid_str);

// The client address the log lines carry: the first field of SSH_CONNECTION when it has
// exactly four, else "UNKNOWN".
std::string client_address();

}  // namespace vorn::logs
