#pragma once
// How a download address reaches wget. Its password stays off wget's command line, where
// every local user could read it in the process list while wget runs, and out of every
// named file, which a run killed outright would leave behind: wget is given the address
// without its user part, as it stands otherwise, and finds the user name and password in
// a ".netrc" entry for the address's host that it reads from a pipe. wget hands such
// credentials to that host alone (at any of its ports), after its own challenge, and to
// no other host a redirect leads to. An address without a password is handed over on the
// command line as it stands.
#include <optional>
#include <string>
#include <vector>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/wget_home.hpp"

namespace vorn::target_record_access {

class DownloadCredentials {
  public:
    // Raises BaseCustomException for credentials that wget cannot be given (a line break in
    // them, a host written with non-ASCII letters) and when no home folder can be made.
    explicit DownloadCredentials(const std::string& address);
    DownloadCredentials(const DownloadCredentials&) = delete;
    DownloadCredentials& operator=(const DownloadCredentials&) = delete;

    // The arguments that name the address to wget.
    const std::vector<std::string>& arguments() const { return arguments_; }
    // The ".netrc" entry wget reads, for an address with a password.
    const std::optional<std::string>& netrc() const { return netrc_; }
    // Options of each wget run: the entry on its descriptor and the home that names it.
    void add_to(command::RunOptions& options) const;

  private:
    std::vector<std::string> arguments_;
    std::optional<std::string> netrc_;
    std::optional<WgetHome> home_;
};

}  // namespace vorn::target_record_access
