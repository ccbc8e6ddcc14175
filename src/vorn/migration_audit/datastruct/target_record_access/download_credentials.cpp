#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes its byte, as wget decodes the user part of an address: a "%" without two
// hexadecimal digits after it, and "%00", stay as they are.
std::string percent_decoded(const std::string& text) {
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

// wget strips white space from both ends of a settings value and ends it at the line's
// end, with no quoting to keep either.
bool settings_value_fits(const std::string& value) {
    if (value.find_first_of(std::string("\n\0", 2)) != std::string::npos) return false;
    return value.empty() || runtime::strip(value) == value;
}

std::string settings_line(const std::string& key, const std::string& value, const std::string& what,
                          const std::string& address) {
    if (!settings_value_fits(value)) {
        throw BaseCustomException("the " + what + " for " + address +
                                  " begins or ends with white space or holds a line break, "
                                  "which wget cannot read from its settings file");
    }
    return key + " = " + value + "\n";
}

// The settings file that wget would read for this user, as wget finds it; "" when there is
// none that can be read, which wget also passes over.
std::string own_wget_settings() {
    std::string path;
    if (const char* named = std::getenv("WGETRC"); named && *named) {
        path = named;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        path = runtime::path_join(home, ".wgetrc");
    } else {
        return {};
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

}  // namespace

std::optional<AddressCredentials> split_credentials(const std::string& address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string::npos) return std::nullopt;
    const std::size_t authority = scheme_end + 3;
    const auto password = runtime::find_password(address, authority, address.size());
    if (!password) return std::nullopt;
    return AddressCredentials{
        .address = address.substr(0, authority) + address.substr(password->at + 1),
        .user = percent_decoded(address.substr(authority, password->colon - authority)),
        .password = percent_decoded(
            address.substr(password->colon + 1, password->at - password->colon - 1)),
    };
}

std::string wget_settings(const AddressCredentials& credentials, const std::string& own_settings) {
    std::string text = own_settings;
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    // The user's ~/.netrc would otherwise answer for an address that no longer names a
    // user; the credentials of the address came first before, and still do.
    text += "netrc = off\n";
    // The http_ keys, not user and password: a system-wide http_user would win over those.
    text += settings_line("http_user", credentials.user, "user name", credentials.address);
    text += settings_line("http_password", credentials.password, "password", credentials.address);
    return text;
}

DownloadCredentials::DownloadCredentials(const std::string& address) : address_(address) {
    const auto credentials = split_credentials(address);
    if (!credentials) return;
    const std::string settings = wget_settings(*credentials, own_wget_settings());
    settings_.emplace("wgetrc", settings);
    address_ = credentials->address;
    environment_ = {"WGETRC=" + settings_->path()};
}

}  // namespace vorn::target_record_access
