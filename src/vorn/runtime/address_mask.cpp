#include "vorn/runtime/address_mask.hpp"

#include <algorithm>

namespace vorn::runtime {

namespace {

constexpr std::string_view kMask = kSecretMask;
// What ends an address inside a longer text: a blank, or the comma of an address list.
constexpr std::string_view kAddressEnd = " \t\n\r\v\f,";

}  // namespace

std::optional<PasswordSpan> find_password(std::string_view text, std::size_t authority,
                                          std::size_t end) {
    if (end <= authority) return std::nullopt;
    const std::size_t at = text.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < authority) return std::nullopt;
    const std::size_t colon = text.find(':', authority);
    if (colon >= at) return std::nullopt;
    return PasswordSpan{colon, at};
}

std::string mask_address(const std::string& text) {
    std::string masked = text;
    std::size_t search_from = 0;
    for (;;) {
        const std::size_t scheme_end = masked.find("://", search_from);
        if (scheme_end == std::string::npos) return masked;
        const std::size_t authority = scheme_end + 3;
        const std::size_t end =
            std::min(masked.find_first_of(kAddressEnd, authority), masked.size());
        search_from = authority;
        if (const auto password = find_password(masked, authority, end)) {
            masked.replace(password->colon + 1, password->at - password->colon - 1, kMask);
            search_from = password->colon + 1 + kMask.size() + 1;
        }
    }
}

}  // namespace vorn::runtime
