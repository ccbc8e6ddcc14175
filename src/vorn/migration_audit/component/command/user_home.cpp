#include "vorn/migration_audit/component/command/user_home.hpp"

#include <vector>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/runtime/passwd_file.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::command {

namespace {

// A directory service that does not answer must not hold the run up for long.
constexpr double kGetentSeconds = 30;

// The home field of the getent line for user. getent answers a name made of digits with
// the account of that user id, so only a line carrying the very name counts.
std::optional<std::string> home_in(const std::string& getent_output, const std::string& user) {
    for (const std::string& line : runtime::splitlines(getent_output)) {
        // name:password:uid:gid:gecos:home:shell
        const std::vector<std::string> fields = runtime::split(line, ":");
        if (fields.size() >= 6 && fields[0] == user) return fields[5];
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> home_of_user(const std::string& user) {
    if (user.empty()) return std::nullopt;
    if (auto home = runtime::home_of_user(user)) return home;
    // "--" ends getent's options: a name that begins with "-" stays a name.
    const CompletedRun run = Command::run_single_cmd_status({"getent", "passwd", "--", user},
                                                            {.timeout = kGetentSeconds});
    if (run.returncode != 0) return std::nullopt;
    return home_in(run.out, user);
}

}  // namespace vorn::command
