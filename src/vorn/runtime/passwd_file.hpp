#pragma once
// Home directories from the local account file /etc/passwd. The file is read directly
// (fgetpwent), not through the name service switch: the statically linked release
// executable must not load the host's name service modules.
#include <sys/types.h>

#include <optional>
#include <string>

namespace vorn::runtime {

// The home directory of the account named user in passwd_file, or none when no entry
// has that name (or the file cannot be read).
std::optional<std::string> home_of_user(const std::string& user,
                                        const std::string& passwd_file = "/etc/passwd");

// The home directory of the first account with user id uid, or none.
std::optional<std::string> home_of_uid(uid_t uid, const std::string& passwd_file = "/etc/passwd");

}  // namespace vorn::runtime
