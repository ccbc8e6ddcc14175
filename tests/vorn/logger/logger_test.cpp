#include "vorn/logger/logger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"

namespace vorn::logger {
namespace {

// Whatever logs a repository address, the line that reaches a handler shows no password;
// lines without one arrive as they were written.
TEST(Logger, PasswordsOfAddressesNeverReachAHandler) {
    const std::pair<std::string, std::string> lines[] = {
        {"repo sources              :http://alice:S3cretPW@mirror/os,https://bob:pw2@m2/x",
         "repo sources              :http://alice:******@mirror/os,https://bob:******@m2/x"},
        {"Command error : ['wget', 'http://alice:S3c@ret@10.0.0.1:8080/r/repomd.xml']",
         "Command error : ['wget', 'http://alice:******@10.0.0.1:8080/r/repomd.xml']"},
        {"download http://alice@mirror/os and file:///srv/repo",
         "download http://alice@mirror/os and file:///srv/repo"},
        {"a:b@c without a scheme, 100% done", "a:b@c without a scheme, 100% done"},
    };
    testkit::LogCapture logs;
    for (const auto& [written, shown] : lines) log().warning("%s", written);
    log().log(Level::ERROR, "failed: ftp://carol:hunter2@host");
    std::vector<std::string> expected;
    for (const auto& [written, shown] : lines) expected.push_back(shown);
    expected.push_back("failed: ftp://carol:******@host");
    EXPECT_EQ(logs.messages(), expected);
}

// A program's output logged as it came, line ends and all: the credentials of the requests
// it printed reach no handler, the rest of it does.
TEST(Logger, CredentialsAProgramPrintedNeverReachAHandler) {
    testkit::LogCapture logs;
    log().info("%s",
               "download failed: Setting http_password (httppassword) to Other1\n"
               "GET /r/x HTTP/1.1\nAuthorization: Basic YWxpY2U6T3RoZXIx\n\n"
               "---request end---");
    EXPECT_THAT(logs.messages(),
                testing::ElementsAre("download failed: Setting http_password (httppassword) "
                                     "to ******\nGET /r/x HTTP/1.1\nAuthorization: Basic "
                                     "******\n\n---request end---"));
}

}  // namespace
}  // namespace vorn::logger
