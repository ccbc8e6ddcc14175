#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"

#include <algorithm>

#include "vorn/migration_audit/datastruct/target_record_access/address_credentials.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

namespace {

bool is_ascii(const std::string& text) {
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A quoted ".netrc" token: wget drops a "\" and keeps the character after it, and reads
// a quoted token to its closing quote, blanks and "#" included, but never past a line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string netrc_entry(const std::string& address, const AddressCredentials& credentials) {
    const std::string host = host_of(credentials.address);
    const std::string shown = runtime::mask_address(address);
    if ((credentials.user + credentials.password).find('\n') != std::string::npos) {
        throw BaseCustomException("the user name or password of " + shown +
                                  " holds a line break, which wget cannot be given");
    }
    if (host.find('\n') != std::string::npos) {
        throw BaseCustomException("the host of " + shown +
                                  " holds a line break, which wget cannot be given");
    }
    // wget looks the host up by its ASCII form ("xn--..."), which only an IDNA library
    // could work out here.
    if (!is_ascii(host)) {
        throw BaseCustomException("the host of " + shown +
                                  " is written with non-ASCII letters; with a password, write "
                                  "it in its ASCII form (\"xn--...\")");
    }
    return "machine " + quoted(host) + " login " + quoted(credentials.user) + " password " +
           quoted(credentials.password) + "\n";
}

}  // namespace

DownloadCredentials::DownloadCredentials(const std::string& address) {
    const auto credentials = split_credentials(address);
    // wget reads a command line in the locale's encoding, C for the programs run here: told
    // that the address is UTF-8, it asks for a non-ASCII host by its ASCII form, as DNS
    // knows it.
    const std::string host = written_host(credentials ? credentials->address : address);
    if (!is_ascii(host) && runtime::to_valid_utf8(host) == host)
        arguments_.push_back("--local-encoding=UTF-8");
    if (!credentials) {
        arguments_.push_back(address);
        return;
    }
    netrc_ = netrc_entry(address, *credentials);
    // With a user name in the address, wget looks up only the password in ".netrc", sends
    // it only where its host asks, and keeps it from the host's other ports and schemes; a
    // relative redirect keeps the user name. wget reads no empty user name in an address.
    const std::string named = credentials->user.empty()
                                  ? credentials->address
                                  : with_user(credentials->address, credentials->user);
    // A system wgetrc may turn the ".netrc" off.
    arguments_.insert(arguments_.end(), {"-e", "netrc=on", named});
    try {
        home_.emplace();
    } catch (const std::exception& e) {
        throw BaseCustomException(
            std::string("cannot make the folder from which wget reads the password of ") +
                runtime::mask_address(address) + ": " + e.what(),
            std::current_exception());
    }
}

void DownloadCredentials::add_to(command::RunOptions& options) const {
    if (!netrc_) return;
    options.input = netrc_;
    options.input_descriptor = kNetrcDescriptor;
    options.environment = home_->environment();
}

}  // namespace vorn::target_record_access
