#pragma once
// How a download address reaches wget. Its password stays off wget's command line, where
// every local user could read it in the process list while wget runs, and out of every
// named file, which a run killed outright would leave behind: wget is given the address
// with its user name alone, as it stands otherwise, and finds the password in a ".netrc"
// entry for the address's host and that user that it reads from a pipe. wget sends it
// only when that address, or one a relative redirect leads to, asks for it. An absolute
// redirect to the same host, at any port or scheme, names no user: wget then takes the
// host's entry, sends it once that address asks, and from then on unasked to the host's
// later addresses within the same fetch. No other host ever gets it. An address without a
// password is handed over on the command line as it stands.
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
