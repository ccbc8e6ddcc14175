#include "vorn/migration_audit/component/command/user_home.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testkit/testkit.hpp"

namespace vorn::command {
namespace {

// /etc/passwd first, then the name service switch through the system's own getent.
TEST(UserHome, LocalAccountsFirstThenTheNameServiceSwitch) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::write_file("/etc/passwd", testkit::read_file("/etc/passwd") +
                                           "twice:x:61999:61999::/home/local-twice:/bin/sh\n");
    testkit::add_directory_account("twice", "/srv/directory/twice");
    testkit::add_directory_account("dirkid", "/srv/directory/dirkid");
    // Without "--" getent would take this name for its options and answer nothing.
    testkit::add_directory_account("-sdash", "/srv/directory/dash");
    const struct {
        std::string user;
        std::optional<std::string> home;
    } cases[] = {
        {"root", "/root"},
        {"twice", "/home/local-twice"},
        {"dirkid", "/srv/directory/dirkid"},
        {"-sdash", "/srv/directory/dash"},
        // getent answers a name of digits with the account of that user id.
        {"0", std::nullopt},
        {"nobody-known-here", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(home_of_user(c.user), c.home) << "user '" << c.user << "'";
}

}  // namespace
}  // namespace vorn::command
