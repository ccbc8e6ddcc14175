#pragma once
// The password of a download address kept off the download program's command line, where
// every local user could read it in the process list while the program runs, and out of
// every named file, which a run killed outright would leave behind: wget reads the address
// with its user name and password from its standard input, a pipe that dies with the run.
// Taken from the address, they go to the host it names and to no host that it redirects
// to, as wget treats the credentials of an address. An address without a password is
// handed over on the command line as it stands.
#include <optional>
#include <string>
#include <vector>

namespace vorn::target_record_access {

class DownloadCredentials {
  public:
    explicit DownloadCredentials(const std::string& address);
    // The arguments that name the address to wget: the address itself, or "-i -".
    const std::vector<std::string>& arguments() const { return arguments_; }
    // What wget then reads on its standard input.
    const std::optional<std::string>& input() const { return input_; }

  private:
    std::vector<std::string> arguments_;
    std::optional<std::string> input_;
};

}  // namespace vorn::target_record_access
