/*
 * Builds the "Exit status:" help footers. A subcommand's own statuses come first, then the shared
 * error status, the refused-command-line range and the signal rule. Each entry is a line with an
 * 11-character status column.
 */
#include "launcher/exit_statuses.hpp"

namespace vorn::launcher {

namespace {

// CLI11 ends a refused command line with a status of its own, from 100 to 127.
const ExitStatus kRefused = {"100-127",
                             "the command line was refused (an unknown option, a missing or "
                             "empty value); the reason is printed"};
const ExitStatus kSignal = {"128+n", "ended by a signal: 128 + its number"};

std::string listed(const std::vector<ExitStatus>& statuses) {
    std::string text = "Exit status:\n";
    for (const auto& [status, meaning] : statuses) {
        std::string column = "  " + status;
        // The status is padded or cut to 11 characters: "  0" gets eight spaces before its
        // meaning, and "  100-127" gets two.
        column.resize(11, ' ');
        text += column + meaning + "\n";
    }
    // Drops the newline after the last entry; every list passed here holds at least two entries.
    text.pop_back();
    return text;
}

}  // namespace

std::string subcommand_exit_statuses(const std::vector<ExitStatus>& own) {
    std::vector<ExitStatus> statuses = own;
    statuses.push_back(
        {std::to_string(kErrorStatus), "an error stopped it; the line \"error: ...\" says which"});
    statuses.push_back(kRefused);
    statuses.push_back(kSignal);
    return listed(statuses);
}

std::string launcher_exit_statuses() {
    return listed({{"0", "this help (also when no subcommand is given) or the version was printed"},
                   kRefused}) +
           "\nA subcommand ends with the statuses its help lists: vorn <subcommand> --help.";
}

}  // namespace vorn::launcher
