/*
 * Tests set_dracut_module with recording programs for uname and dracut placed first on PATH, while
 * the real cp copies the kernel image inside the sandbox's /boot. Each test calls
 * set_dracut_module with an entry name. It then reads back the recorded argument vectors, the
 * marker files that dracut's script saw during each run, the copied vmlinuz and the captured log.
 * SetUp writes an image for the kernel version that uname reports and removes /usr/sbin/lvm, so
 * only a test that recreates that file expects "-a lvm". The cases pin which markers exist while
 * dracut runs, that none remain afterwards, how each failing step is logged, and that names
 * leaving /boot are refused before any program runs.
 */
#include "vorn/common/actor/initramfs.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "system_stage.hpp"
#include "vorn/common/actor/constants.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using Calls = std::vector<std::vector<std::string>>;

// uname's first output line; it names both the image copied from /boot/vmlinuz-<version> and the
// --kver argument.
const std::string kKernel = "5.10.0-1.x86_64";

// uname and dracut are stand-ins that record their runs (dracut also which markers exist
// while it runs); cp is the real one, copying within the sandbox's /boot.
class Initramfs : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every later step writes fixed system paths, so nothing runs outside the sandbox.
        ASSERT_TRUE(testkit::in_sandbox());
        fs::create_directories("/opt/vorn");
        // With no volume tool present, dracut is expected without "-a lvm" unless a test writes
        // this file.
        fs::remove("/usr/sbin/lvm");
        testkit::write_file("/boot/vmlinuz-" + kKernel, "kernel image");
        // Run 0 is the default answer for every uname run; the expected --kver shows that only the
        // first output line is used, so "second line" must not leak into it.
        uname.answer(0, 0, kKernel + "\nsecond line\n");
    }
    static std::string dracut_cmd_tail(const std::string& name) {
        return "--kver=" + kKernel + " /boot/initramfs-" + name + ".img";
    }
    test::StandInPath path;
    test::RecordingProgram uname = path.add("uname");
    // Prints each marker file present at that moment, then "---", so notes() holds one block per
    // dracut run.
    test::RecordingProgram dracut = path.add(
        "dracut", std::string("for marker in ") + COMMON_VORN_FLAG + " " + COMMON_SERVICE_FLAG +
                      "; do [ -e \"$marker\" ] && echo \"$marker\"; done; echo ---");
};

TEST_F(Initramfs, RollbackBuildsWithBothMarkersAndCopiesTheKernel) {
    testkit::write_file("/usr/sbin/lvm", "");
    testkit::LogCapture log;
    StageOptions args;
    EXPECT_TRUE(set_dracut_module(args, "rollback"));
    // uname is found through PATH, so its recorded first element is the program's own path; only
    // the "-r" option is pinned.
    EXPECT_EQ(uname.calls(), (Calls{{uname.calls().at(0).at(0), "-r"}}));
    const auto runs = dracut.calls();
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs[0];
    // The program path is dropped; with /usr/sbin/lvm present, "-a lvm" comes right after "-f".
    EXPECT_EQ(std::vector<std::string>(run.begin() + 1, run.end()),
              (std::vector<std::string>{"-f", "-a", "lvm", "--kver=" + kKernel,
                                        "/boot/initramfs-rollback.img"}));
    // One block listing both markers: both existed while the single rollback run was going.
    EXPECT_EQ(dracut.notes(),
              std::string(COMMON_VORN_FLAG) + "\n" + COMMON_SERVICE_FLAG + "\n---\n");
    EXPECT_EQ(testkit::read_file("/boot/vmlinuz-rollback"), "kernel image");
    // Both markers are removed once the build is done.
    EXPECT_FALSE(fs::exists(COMMON_VORN_FLAG));
    EXPECT_FALSE(fs::exists(COMMON_SERVICE_FLAG));
    EXPECT_EQ(log.at(Level::DEBUG).back(), "make initramfs with dracut done");
    EXPECT_TRUE(log.at(Level::ERROR).empty());
}

// Three calls: a plain upgrade, a local upgrade, and an "other" entry made while a leftover
// service marker exists.
TEST_F(Initramfs, ServiceMarkerOnlyForRollbackOrLocalUpgrade) {
    StageOptions args;
    EXPECT_TRUE(set_dracut_module(args, "upgrade"));
    args.local = true;
    EXPECT_TRUE(set_dracut_module(args, "upgrade"));
    // A service marker left by an earlier run goes with a call that did not make it.
    testkit::write_file(COMMON_SERVICE_FLAG, "");
    EXPECT_TRUE(set_dracut_module(args, "other"));
    const std::string vorn = std::string(COMMON_VORN_FLAG) + "\n";
    const std::string service = std::string(COMMON_SERVICE_FLAG) + "\n";
    // Run 1 saw only the vorn marker, run 2 (local) saw both, and run 3 saw the leftover service
    // marker next to the vorn one.
    EXPECT_EQ(dracut.notes(), vorn + "---\n" + vorn + service + "---\n" + vorn + service + "---\n");
    for (const auto& run : dracut.calls())
        EXPECT_EQ(run.size(), 4u) << "no volume tool, so no -a lvm";
    // The leftover marker is removed along with the call's own markers.
    EXPECT_FALSE(fs::exists(COMMON_SERVICE_FLAG));
    EXPECT_TRUE(fs::exists("/boot/vmlinuz-other"));
}

TEST_F(Initramfs, FailuresAreLoggedAndMarkersRemoved) {
    StageOptions args;
    testkit::LogCapture log;
    // Only uname's first run fails; later runs fall back to the run-0 answer from SetUp.
    uname.answer(1, 1);
    EXPECT_FALSE(set_dracut_module(args, "rollback"));
    // A failed version lookup stops before dracut runs.
    EXPECT_TRUE(dracut.calls().empty());
    EXPECT_EQ(log.at(Level::ERROR), std::vector<std::string>{"get os version failed, returned 1"});

    log.clear();
    // dracut's first run fails with padded output; the expected log line carries it trimmed.
    dracut.answer(1, 1, "  no space  \n");
    EXPECT_FALSE(set_dracut_module(args, "rollback"));
    EXPECT_EQ(
        log.at(Level::ERROR),
        std::vector<std::string>{"make initramfs failed, returned 1, fail info was: no space"});
    // Nothing is copied after dracut fails.
    EXPECT_FALSE(fs::exists("/boot/vmlinuz-rollback"));

    log.clear();
    // dracut's second run has no answer, so it exits 0; the missing image then makes the real cp
    // fail with its own "cp: " message.
    fs::remove("/boot/vmlinuz-" + kKernel);
    EXPECT_FALSE(set_dracut_module(args, "rollback"));
    ASSERT_EQ(log.at(Level::ERROR).size(), 1u);
    EXPECT_TRUE(
        log.at(Level::ERROR)[0].starts_with("cp vmlinuz failed, returned 1, fail info was: cp: "))
        << log.at(Level::ERROR)[0];
    // The dracut step still logs its completion before the copy fails.
    EXPECT_EQ(log.at(Level::DEBUG).back(), "make initramfs with dracut done");
    // Markers are removed on the copy failure too.
    EXPECT_FALSE(fs::exists(COMMON_VORN_FLAG));
    EXPECT_FALSE(fs::exists(COMMON_SERVICE_FLAG));
}

TEST_F(Initramfs, EntryNamesThatLeaveBootAreRefused) {
    StageOptions args;
    // Each name would put the image or kernel outside /boot, through ".." or a slash.
    for (const std::string name : {"../../etc/x", "a/b", ".."})
        EXPECT_FALSE(set_dracut_module(args, name)) << name;
    // Refusal happens before any program is run.
    EXPECT_TRUE(uname.calls().empty());
    EXPECT_TRUE(dracut.calls().empty());
}

}  // namespace
}  // namespace vorn::actor
