// The test programs enter their sandbox themselves; it must be the one that tests/sandbox
// gives the scripts, and it must keep the tests' writes from the machine.
#include "testkit/sandbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/component/command.hpp"

namespace vorn::testkit {
namespace {

// (mount point, type, source) -> how often the sandbox's own mounts appear in a
// mountinfo listing.
using Mount = std::tuple<std::string, std::string, std::string>;

std::map<Mount, int> sandbox_mounts(const std::string& mountinfo) {
    std::map<Mount, int> mounts;
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, field;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        if (source.starts_with("vorn-")) ++mounts[Mount{point, type, source}];
    }
    return mounts;
}

TEST(Sandbox, TheTestProgramsGetTheScriptsSandbox) {
    ASSERT_TRUE(in_sandbox());
    const std::map<Mount, int> ours = sandbox_mounts(read_file("/proc/self/mountinfo"));
    EXPECT_THAT(ours, testing::Contains(testing::Pair(Mount{"/opt", "tmpfs", "vorn-sandbox"}, 1)));
    EXPECT_THAT(ours, testing::Contains(testing::Pair(Mount{"/etc", "overlay", "vorn-etc"}, 1)));

    // The script, started from here, makes its sandbox on top of this one: alike, each
    // mount shows twice and there is no other.
    const auto script = command::Command::run_single_cmd_status(
        {"env", "-u", "VORN_SANDBOXED", (source_dir() / "tests" / "sandbox").string(), "cat",
         "/proc/self/mountinfo"});
    ASSERT_EQ(script.returncode, 0) << script.out;
    std::map<Mount, int> twice = ours;
    for (auto& [mount, count] : twice) count *= 2;
    EXPECT_EQ(sandbox_mounts(script.out), twice);
}

}  // namespace
}  // namespace vorn::testkit
