#pragma once
// What a log line or a message may not show of the secrets that programs and addresses
// carry: the password of an address, the credentials of an HTTP authorization header
// (wget's debug output prints every request's headers), and the value of a password
// setting as wget's debug output reports it. Each is replaced by "******"; everything else,
// the header's name and scheme included, stays as it was written.
#include <string>

namespace vorn::runtime {

// The text with the credentials of every "Authorization:" and "Proxy-Authorization:"
// header (any letter case) masked, up to the end of their line; the scheme before them
// ("Basic", "Digest") stays. Credentials that already begin with the mask are left as
// they are, so that a text masked before its line ends were removed is kept past them.
std::string mask_authorization_headers(std::string text);

// The text with the value of every "Setting <option> (<name>) to <value>" line of wget's
// debug output masked, up to the end of its line, where <name> is one of wget's password
// settings ("password", "http_password", "proxy_password", ... as wget names them inside).
std::string mask_password_settings(std::string text);

// Every one of the masks above and that of addresses' passwords, for whatever text a log
// line or a message shows.
std::string mask_secrets(const std::string& text);

}  // namespace vorn::runtime
