#pragma once
// The user name and password of a download address, taken apart as the address syntax
// reads them, so that the fetch asks the host the address names and hands the password
// to nothing but wget, for that host alone.
#include <optional>
#include <string>

namespace vorn::target_record_access {

// An address taken apart: user name and password as wget reads them from an address
// (each "%XX" decoded), and the address without them.
struct AddressCredentials {
    std::string address;
    std::string user;
    std::string password;
};

// None when the address holds no password. Its authority ends at the first "/", "?" or
// "#" and its user part at the first "@" within it, as RFC 3986 and wget read an address,
// so an "@" in a path is part of the path. Where that reading leaves no valid host and
// port (a password typed with "/", "?", "#" or "@" as they are), the user part runs to the
// first "@" that a valid host and port follow, the one reading such an address has.
std::optional<AddressCredentials> split_credentials(const std::string& address);

// The host of an address as it is written there: after any user part, without the
// brackets of an IPv6 literal.
std::string written_host(const std::string& address);

// The host of an address as wget names it when it looks for the host's credentials: the
// written host with each "%XX" decoded and ASCII letters in lower case.
std::string host_of(const std::string& address);

// The address with the user name put in as its user part, every byte of it but ASCII
// letters, digits and "-._~" percent-encoded. For an address without a user part.
std::string with_user(const std::string& address, const std::string& user);

}  // namespace vorn::target_record_access
