#include "vorn/migration_audit/datastruct/target_record_access/address_credentials.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

namespace {

constexpr std::string_view kSubDelimiters = "!$&'()*+,;=";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_unreserved(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x80 && std::isalnum(byte)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// A registered name's characters, percent-encoded ones included, and the non-ASCII
// letters of an internationalized name (RFC 3987) as their UTF-8 bytes.
bool is_name_character(char c) {
    return is_unreserved(c) || c == '%' || static_cast<unsigned char>(c) >= 0x80 ||
           kSubDelimiters.find(c) != std::string_view::npos;
}

// An IPv6 or future literal between its brackets, with an optional zone ("%25eth0").
bool is_literal(std::string_view text) {
    if (text.empty() || (text.find(':') == std::string_view::npos && text.front() != 'v'))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_name_character(c) || c == ':'; });
}

// Digits of a value up to 65535, leading zeros as many as there are, or none at all.
bool is_port(std::string_view digits) {
    long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > 65535) return false;
    }
    return true;
}

// "host", "host:port", "[literal]" or "[literal]:port".
bool is_host_and_port(std::string_view text) {
    std::string_view rest;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || !is_literal(text.substr(1, close - 1))) return false;
        rest = text.substr(close + 1);
    } else {
        const std::size_t colon = text.find(':');
        const std::string_view host = text.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), is_name_character)) return false;
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    return rest.empty() || (rest.front() == ':' && is_port(rest.substr(1)));
}

// "%XX" becomes its byte, as wget decodes the user part of an address: a "%" without two
// hexadecimal digits after it, and "%00", stay as they are.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0 && (high | low) != 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

AddressCredentials taken_apart(const std::string& address, std::size_t authority,
                               runtime::PasswordSpan span) {
    const std::string_view text(address);
    return {
        .address = address.substr(0, authority) + address.substr(span.at + 1),
        .user = percent_decoded(text.substr(authority, span.colon - authority)),
        .password = percent_decoded(text.substr(span.colon + 1, span.at - span.colon - 1)),
    };
}

}  // namespace

std::optional<AddressCredentials> split_credentials(const std::string& address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string::npos) return std::nullopt;
    const std::size_t authority = scheme_end + 3;
    const std::string_view text(address);
    // The host and port that follow position `from`, up to the path, query or fragment.
    const auto host_after = [&](std::size_t from) {
        return text.substr(from, std::min(text.find_first_of("/?#", from), text.size()) - from);
    };
    const std::size_t first_at = text.find('@', authority);
    const std::size_t authority_end = std::min(text.find_first_of("/?#", authority), text.size());
    if (first_at >= authority_end && is_host_and_port(host_after(authority))) return std::nullopt;
    // The "@" within the authority when a valid host and port follow it, as the syntax reads
    // it; else the first "@" that they follow: a password typed with "/", "?", "#" or "@" as
    // it is runs to there, and an "@" in the path stays in the path.
    for (std::size_t at = first_at; at != std::string_view::npos; at = text.find('@', at + 1)) {
        if (!is_host_and_port(host_after(at + 1))) continue;
        const std::size_t colon = text.find(':', authority);
        // A user name alone.
        if (colon > at) return std::nullopt;
        return taken_apart(address, authority, {colon, at});
    }
    // No valid host anywhere, which wget will say; the password still goes nowhere else.
    const auto password = runtime::find_password(address, authority, address.size());
    if (!password) return std::nullopt;
    return taken_apart(address, authority, *password);
}

std::string written_host(const std::string& address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string::npos) return {};
    const std::string_view text(address);
    const std::size_t from = scheme_end + 3;
    const std::size_t end = std::min(text.find_first_of("/?#", from), text.size());
    std::string_view authority = text.substr(from, end - from);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.starts_with('['))
        return std::string(authority.substr(1, authority.find(']') - 1));
    return std::string(authority.substr(0, authority.find(':')));
}

std::string host_of(const std::string& address) {
    return runtime::to_lower(percent_decoded(written_host(address)));
}

std::string with_user(const std::string& address, const std::string& user) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : user) {
        if (is_unreserved(c)) {
            encoded += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
    const std::size_t authority = address.find("://") + 3;
    return address.substr(0, authority) + encoded + "@" + address.substr(authority);
}

}  // namespace vorn::target_record_access
