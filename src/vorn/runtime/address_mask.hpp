#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::runtime {

// What a log line or a message shows in place of a secret.
inline constexpr std::string_view kSecretMask = "******";

// Where the password of a "scheme://user:password@host..." address lies.
struct PasswordSpan {
    std::size_t colon;  // the ":" that ends the user name
    std::size_t at;     // the "@" that ends the password
};

// The widest reading of the password of the address whose "scheme://" ends just before
// authority: from the first ":" after it to the last "@" before end. A password may hold
// "/", "?", "#" and "@", which the address syntax reserves but people type all the same;
// a mask that ends it at the last "@" hides it however the address is read, and hides
// more than a password where the path holds an "@". None when no ":" comes before that
// "@" (no password, or a user alone).
std::optional<PasswordSpan> find_password(std::string_view text, std::size_t authority,
                                          std::size_t end);

// The text with the password of every "scheme://user:password@host" address replaced by
// "******", for log lines and messages; an address ends at the next blank or comma. Other
// text is returned unchanged.
std::string mask_address(const std::string& text);

}  // namespace vorn::runtime
