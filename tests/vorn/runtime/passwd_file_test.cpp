#include "vorn/runtime/passwd_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testkit/testkit.hpp"

namespace vorn::runtime {
namespace {

// An account file as the local one reads: comments and broken lines are skipped, the first
// entry of a name or id wins, a line longer than any small buffer still reads.
const std::string kPasswd =
    "root:x:0:0:root:/root:/bin/bash\n"
    "# not an entry\n"
    "broken line without fields\n"
    "alice:x:1000:1000:Alice:/home/alice:/bin/sh\n"
    "alice:x:1001:1001:Second:/srv/alice2:/bin/sh\n"
    "bob:x:1000:1000:Same id as alice:/home/bob:/bin/sh\n"
    "nohome:x:1002:1002:::/bin/sh\n"
    "long:x:1003:1003:" +
    std::string(10000, 'g') + ":/home/long:/bin/sh\n";

TEST(PasswdFile, HomesFromTheLocalAccountFile) {
    testkit::TempDir dir;
    const std::string file = (dir / "passwd").string();
    testkit::write_file(dir / "passwd", kPasswd);
    struct Case {
        std::string user;
        std::optional<std::string> home;
    };
    for (const Case& c :
         {Case{"root", "/root"}, Case{"alice", "/home/alice"}, Case{"bob", "/home/bob"},
          Case{"nohome", ""}, Case{"long", "/home/long"}, Case{"carol", std::nullopt},
          Case{"", std::nullopt}, Case{"alic", std::nullopt}}) {
        EXPECT_EQ(home_of_user(c.user, file), c.home) << "user '" << c.user << "'";
    }
    EXPECT_EQ(home_of_uid(0, file), "/root");
    EXPECT_EQ(home_of_uid(1000, file), "/home/alice");
    EXPECT_EQ(home_of_uid(1003, file), "/home/long");
    EXPECT_EQ(home_of_uid(4242, file), std::nullopt);
}

TEST(PasswdFile, MissingFileKnowsNoAccount) {
    testkit::TempDir dir;
    EXPECT_EQ(home_of_user("root", (dir / "absent").string()), std::nullopt);
    EXPECT_EQ(home_of_uid(0, (dir / "absent").string()), std::nullopt);
}

}  // namespace
}  // namespace vorn::runtime
