#pragma once
// The user name and password of a download address, taken apart as the address syntax
// reads them, so that the fetch asks the host the address names and hands the password
// to nothing but wget.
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

// The address with its user name and password put back percent-encoded whole: wget reads
// exactly them from it, whatever characters they hold.
std::string encoded_address(const AddressCredentials& credentials);

}  // namespace vorn::target_record_access
