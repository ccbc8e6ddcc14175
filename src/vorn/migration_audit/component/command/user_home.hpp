#pragma once
// Home directories of named accounts, for paths written as "~name/...". The local account
// file is read first: the statically linked release executable has no name service
// switch of its own. An account that file does not hold (one known through LDAP or SSSD)
// is asked of the system's own getent, which goes through the name service switch.
#include <optional>
#include <string>

namespace vorn::command {

// The home directory of the account named user: from /etc/passwd, else from
// `getent passwd -- user`; none when neither knows the name (or getent cannot run).
std::optional<std::string> home_of_user(const std::string& user);

}  // namespace vorn::command
