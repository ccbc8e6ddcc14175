#pragma once
// The password of a download address kept off the download program's command line, where
// every local user could read it in the process list while the program runs: wget gets
// the address without "user:password@" and reads both from a settings file that only the
// run's user can read, named by WGETRC. An address without a password is handed over as
// it stands, with no such file.
#include <optional>
#include <string>
#include <vector>

#include "vorn/runtime/private_file.hpp"

namespace vorn::target_record_access {

// An address taken apart: user name and password as wget reads them from an address
// (each "%XX" decoded), and the address without them.
struct AddressCredentials {
    std::string address;
    std::string user;
    std::string password;
};

// None when the address holds no password (runtime::find_password: up to its last "@").
std::optional<AddressCredentials> split_credentials(const std::string& address);

// The settings wget reads in place of the user's own: own_settings (the text of the user's
// own settings file) first, so that they still apply, then the credentials. Raises
// BaseCustomException for a user name or password that a settings line cannot carry.
std::string wget_settings(const AddressCredentials& credentials, const std::string& own_settings);

class DownloadCredentials {
  public:
    explicit DownloadCredentials(const std::string& address);
    // The address and the environment entries to start the download program with.
    const std::string& address() const { return address_; }
    const std::vector<std::string>& environment() const { return environment_; }

  private:
    std::string address_;
    std::optional<runtime::PrivateFile> settings_;
    std::vector<std::string> environment_;
};

}  // namespace vorn::target_record_access
