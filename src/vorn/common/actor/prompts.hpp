#pragma once
// Yes/no questions to the operator, unless the stage's options settle the answer. The
// answer is compared exactly as typed: "y", "Y", "yes" say yes, "n", "N", "no" say no, and
// anything else is illegal input (no blank trimmed, no case folded, asked only once).
#include <string>
#include <string_view>

#include "vorn/common/actor/stage_options.hpp"

namespace vorn::actor {

// Writes prompt without a line end and returns one line of standard input without its
// line feed; raises runtime::EOFError at the end of input.
std::string raw_input(std::string_view prompt);

// True at once when args.yes. Otherwise asks input_msg: yes gives true; no logs output_msg
// at info level and gives false; any other answer logs "illegal input, exit" and gives false.
bool ask_for_continue(const StageOptions& args, std::string_view input_msg,
                      std::string_view output_msg);

// False at once when args.noreboot, true at once when args.yes; otherwise asks
// COMMON_REBOOT_CONFIRMED and answers like ask_for_continue with COMMON_REBOOT_DENIED.
bool ask_for_reboot(const StageOptions& args);

}  // namespace vorn::actor
