#include "vorn/runtime/secret_mask.hpp"

#include <gtest/gtest.h>

namespace vorn::runtime {
namespace {

struct MaskCase {
    std::string text;
    std::string masked;
};

// Each case masked alike by the one mask and by all of them together.
template <std::size_t N>
void expect_masked(const MaskCase (&cases)[N], std::string (*mask)(std::string)) {
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(mask(text), masked) << text;
        EXPECT_EQ(mask_secrets(text), masked) << text;
    }
}

// The lines wget's debug output holds, as both wgets write them, and the same text once
// its line ends are gone, as the runner logs it.
TEST(SecretMask, HidesTheCredentialsOfAuthorizationHeadersAndNothingElse) {
    const MaskCase cases[] = {
        {"GET /r/repodata/repomd.xml HTTP/1.1\nHost: 127.0.0.1:8080\nAuthorization: Basic "
         "YWxpY2U6UzNjcmV0\n\n---request end---\n",
         "GET /r/repodata/repomd.xml HTTP/1.1\nHost: 127.0.0.1:8080\nAuthorization: Basic "
         "******\n\n---request end---\n"},
        {"Proxy-Authorization: Basic Ym9iOnB3\r\nAuthorization: Basic YWxpY2U6UzNjcmV0\r\n",
         "Proxy-Authorization: Basic ******\r\nAuthorization: Basic ******\r\n"},
        {"Authorization: Digest username=\"alice\", realm=\"r\", nonce=\"n1\", uri=\"/x\", "
         "response=\"0a1b\"\nAccept: */*",
         "Authorization: Digest ******\nAccept: */*"},
        // Header names are read in any letter case, blanks around the colon as they come.
        {"authorization:basic YWxpY2U6UzNjcmV0", "authorization:basic ******"},
        {"AUTHORIZATION :\tBearer  eyJhbGciOi.eyJzdWIi.c2ln", "AUTHORIZATION :\tBearer  ******"},
        // A value of one word is a token alone.
        {"Authorization: YWxpY2U6UzNjcmV0\nHost: h", "Authorization: ******\nHost: h"},
        // Masked before the line ends were removed: the rest of the text stays.
        {"Authorization: Basic ******---request end------response begin---HTTP/1.1 401",
         "Authorization: Basic ******---request end------response begin---HTTP/1.1 401"},
        {"Authorization: ******---request end---Authorization: Basic YWxp",
         "Authorization: ******---request end---Authorization: Basic ******"},
        // Nothing to hide.
        {"Authorization failed.", "Authorization failed."},
        {"Username/Password Authentication Failed.", "Username/Password Authentication Failed."},
        {"WWW-Authenticate: Basic realm=\"r\"", "WWW-Authenticate: Basic realm=\"r\""},
        {"Authorization: Basic \nHost: h", "Authorization: Basic \nHost: h"},
        {"Authorization:", "Authorization:"},
        {"", ""},
    };
    expect_masked(cases, mask_authorization_headers);
}

TEST(SecretMask, HidesTheValuesOfWgetsPasswordSettings) {
    const MaskCase cases[] = {
        {"Setting http_password (httppassword) to Other1\nSetting --quiet (quiet) to 1\n",
         "Setting http_password (httppassword) to ******\nSetting --quiet (quiet) to 1\n"},
        {"Setting password (password) to a b c", "Setting password (password) to ******"},
        {"Setting --proxy-password (proxypassword) to pw\r\n",
         "Setting --proxy-password (proxypassword) to ******\r\n"},
        {"Setting ftp_passwd (ftppasswd) to pw", "Setting ftp_passwd (ftppasswd) to ******"},
        {"Setting httppasswd (httppasswd) to pw", "Setting httppasswd (httppasswd) to ******"},
        {"Setting passwd (passwd) to pw", "Setting passwd (passwd) to ******"},
        {"Setting proxy_passwd (proxypasswd) to pw",
         "Setting proxy_passwd (proxypasswd) to ******"},
        {"Setting ftp_password (ftppassword) to pw",
         "Setting ftp_password (ftppassword) to ******"},
        // Masked before the line ends were removed.
        {"Setting password (password) to ******Setting netrc (netrc) to on",
         "Setting password (password) to ******Setting netrc (netrc) to on"},
        // Other settings, the one that only asks for a password among them.
        {"Setting --ask-password (askpassword) to 1", "Setting --ask-password (askpassword) to 1"},
        {"Setting netrc (netrc) to on", "Setting netrc (netrc) to on"},
        {"Setting a b (password) to x", "Setting a b (password) to x"},
    };
    expect_masked(cases, mask_password_settings);
}

TEST(SecretMask, HidesEverySecretOfOneText) {
    EXPECT_EQ(mask_secrets("Setting header (header) to Authorization: Basic YWxp\n"
                           "--2026-12-14--  http://alice:S3cr/et@host/r/x\n"
                           "Setting http_password (httppassword) to S3cr/et\n"),
              "Setting header (header) to Authorization: Basic ******\n"
              "--2026-12-14--  http://alice:******@host/r/x\n"
              "Setting http_password (httppassword) to ******\n");
}

}  // namespace
}  // namespace vorn::runtime
