#pragma once
// Runs one test script and tells only how it ended.
#include <string>

namespace vorn::kz_root_agent {

// Runs `bash -x <script_path>` as an argument vector, so that no character of the path
// reaches a shell, with the caller's environment and working directory; its output is
// discarded. Returns the exit status, 128 + the signal number when a signal ended it,
// and 127 or 126 when bash cannot be found or executed, as a shell would report.
// Raises runtime::OSError when no process can be started at all.
int run_test_script(const std::string& script_path);

}  // namespace vorn::kz_root_agent
