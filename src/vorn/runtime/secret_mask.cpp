#include "vorn/runtime/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "vorn/runtime/address_mask.hpp"

namespace vorn::runtime {

namespace {

constexpr std::string_view kMask = kSecretMask;
constexpr std::size_t kNone = std::string::npos;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A character of an HTTP token (RFC 9110), in which an authentication scheme is written.
bool is_token_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
    while (at < text.size() && is_blank(text[at])) ++at;
    return at;
}

std::size_t line_end(std::string_view text, std::size_t at) {
    return std::min(text.find_first_of("\r\n", at), text.size());
}

bool masked_at(std::string_view text, std::size_t at) {
    return at <= text.size() && text.substr(at).starts_with(kMask);
}

// `word` is written in lower case.
std::size_t find_ignoring_case(std::string_view text, std::string_view word, std::size_t from) {
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), word.begin(),
                    word.end(), [](char written, char lower) {
                        return std::tolower(static_cast<unsigned char>(written)) == lower;
                    });
    return found == text.end() ? kNone : static_cast<std::size_t>(found - text.begin());
}

// Masks text[from, to) unless it is empty or masked already; returns where a search for
// the next secret goes on.
std::size_t mask_span(std::string& text, std::size_t from, std::size_t to) {
    if (from == to) return to;
    if (!masked_at(text, from)) text.replace(from, to - from, kMask);
    return from + kMask.size();
}

// wget's names of its password settings, as its debug lines give them in parentheses;
// "passwd" and the other "...passwd" are the older spellings.
bool is_password_setting(std::string_view name) {
    constexpr std::array<std::string_view, 8> kNames = {
        "passwd",     "password",     "ftppasswd",   "ftppassword",
        "httppasswd", "httppassword", "proxypasswd", "proxypassword"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

}  // namespace

std::string mask_authorization_headers(std::string text) {
    constexpr std::string_view kHeader = "authorization";
    std::size_t at = 0;
    while ((at = find_ignoring_case(text, kHeader, at)) != kNone) {
        at += kHeader.size();
        const std::size_t colon = skip_blanks(text, at);
        if (colon >= text.size() || text[colon] != ':') continue;
        const std::size_t value = skip_blanks(text, colon + 1);
        if (masked_at(text, value)) {
            at = value + kMask.size();
            continue;
        }
        std::size_t scheme_end = value;
        while (scheme_end < text.size() && is_token_char(text[scheme_end])) ++scheme_end;
        // A scheme and the credentials after it; a value of one word is credentials alone,
        // as some services take a token.
        const bool has_scheme =
            scheme_end > value && scheme_end < text.size() && is_blank(text[scheme_end]);
        const std::size_t credentials = has_scheme ? skip_blanks(text, scheme_end) : value;
        at = mask_span(text, credentials, line_end(text, credentials));
    }
    return text;
}

std::string mask_password_settings(std::string text) {
    // wget's debug line for each setting it takes: "Setting http_password (httppassword)
    // to S3cret", from its settings files and its command line alike.
    constexpr std::string_view kSetting = "Setting ";
    constexpr std::string_view kOpen = " (";
    constexpr std::string_view kTo = ") to ";
    std::size_t at = 0;
    while ((at = text.find(kSetting, at)) != kNone) {
        at += kSetting.size();
        const std::size_t open = text.find(kOpen, at);
        // The option as written holds no blank.
        if (open == kNone || text.find_first_of(" \t\r\n", at) != open) continue;
        const std::size_t name = open + kOpen.size();
        const std::size_t close = text.find(kTo, name);
        if (close == kNone || close > line_end(text, name)) continue;
        if (!is_password_setting(std::string_view(text).substr(name, close - name))) continue;
        const std::size_t value = close + kTo.size();
        at = mask_span(text, value, line_end(text, value));
    }
    return text;
}

std::string mask_secrets(const std::string& text) {
    return mask_password_settings(mask_authorization_headers(mask_address(text)));
}

}  // namespace vorn::runtime
