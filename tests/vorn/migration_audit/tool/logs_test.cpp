#include "vorn/migration_audit/tool/logs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::logs {
namespace {

namespace fs = std::filesystem;
const std::string kLogFile = "/var/log/q7Norvane-upgrade/migration-audit.log";

mode_t mode_of(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::vector<std::string> log_lines() {
    return runtime::splitlines(testkit::read_file(kLogFile));
}

// Each test attaches its own handler to the process-wide logger; the sandbox gives every
// test a fresh /var/log and a process of its own.
class LogFile : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testkit::in_sandbox()); }
};

TEST_F(LogFile, ClientAddressComesFromFourFieldSshConnection) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {nullptr, "UNKNOWN"},
        {"", "UNKNOWN"},
        {"10.0.0.5 50000 10.0.0.1", "UNKNOWN"},
        {"10.0.0.5 50000 10.0.0.1 22 extra", "UNKNOWN"},
        {"10.0.0.5  50000\t10.0.0.1 22", "10.0.0.5"},
    };
    for (const auto& [value, expected] : cases) {
        if (value) {
            ::setenv("SSH_CONNECTION", value, 1);
        } else {
            ::unsetenv("SSH_CONNECTION");
        }
        EXPECT_EQ(client_address(), expected) << (value ? value : "unset");
    }
}

TEST_F(LogFile, LinesCarryTheFixedFieldsAndSkipDebug) {
    ::setenv("SSH_CONNECTION", "192.0.2.7 51000 192.0.2.1 22", 1);
    Logger& returned = add_log_file_handler(LOG, "run-1");
    EXPECT_EQ(&returned, &LOG);
    EXPECT_EQ(&LOG, &logger::log());
    LOG.debug("hidden");
    LOG.info("package %s kept", "bash");
    LOG.error("broken");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::regex layout(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - Client_IP:192\.0\.2\.7 - USER_ID:)" +
        std::to_string(::geteuid()) + R"( - UUID:run-1 - INFO - package bash kept)");
    EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
    EXPECT_THAT(lines[1], testing::EndsWith(" - UUID:run-1 - ERROR - broken"));
}

TEST_F(LogFile, CreatesTheDirectoryAndFixesTheFileMode) {
    ASSERT_FALSE(fs::exists(configs::LOG_DIR));
    add_log_file_handler(LOG, "u");
    EXPECT_EQ(mode_of(configs::LOG_DIR), 0750u);
    EXPECT_EQ(mode_of(kLogFile), 0640u);
}

TEST_F(LogFile, ExistingDirectoryKeepsItsModeAndFileGets0640) {
    fs::create_directories(configs::LOG_DIR);
    ::chmod(configs::LOG_DIR.c_str(), 0755);
    testkit::write_file(kLogFile, "");
    ::chmod(kLogFile.c_str(), 0600);
    add_log_file_handler(LOG, "u");
    EXPECT_EQ(mode_of(configs::LOG_DIR), 0755u);
    EXPECT_EQ(mode_of(kLogFile), 0640u);
}

TEST_F(LogFile, AttachingTwiceWritesEveryLineTwice) {
    add_log_file_handler(LOG, "a");
    add_log_file_handler(LOG, "a");
    LOG.warning("twice");
    EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(LogFile, RotatesBeforeTheLineThatWouldReachTheLimit) {
    fs::create_directories(configs::LOG_DIR);
    // Just below the limit: the next line pushes the size to the limit or past it.
    testkit::write_file(kLogFile, std::string(configs::LOG_SIZE_LIMIT - 10, 'x'));
    for (int i = 1; i <= 5; ++i)
        testkit::write_file(kLogFile + "." + std::to_string(i), "old" + std::to_string(i));
    add_log_file_handler(LOG, "u");
    LOG.info("after rotation");
    EXPECT_EQ(fs::file_size(kLogFile + ".1"),
              static_cast<std::uintmax_t>(configs::LOG_SIZE_LIMIT - 10));
    EXPECT_EQ(testkit::read_file(kLogFile + ".2"), "old1");
    EXPECT_EQ(testkit::read_file(kLogFile + ".5"), "old4");
    EXPECT_FALSE(fs::exists(kLogFile + ".6"));
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_THAT(log_lines()[0], testing::EndsWith("after rotation"));
}

}  // namespace
}  // namespace vorn::logs
