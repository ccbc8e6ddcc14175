/*
 * Tests the grubby wrappers against a recording program installed at /usr/sbin/grubby, which logs
 * each run's arguments and exits with the status and output set for that run. As used here,
 * answer(n, status, output) sets the nth run counted from the fixture's start, and answer(0,
 * status) sets every run; a run with no answer succeeds. The tests check the exact argument lists,
 * the returned status or result, and the error messages logged.
 */
#include "vorn/common/actor/boot_entries.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "system_stage.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using Calls = std::vector<std::vector<std::string>>;

const std::string kGrubby = "/usr/sbin/grubby";
const std::string kBiosCfg = "/boot/grub2/grub.cfg";

class BootEntries : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(testkit::in_sandbox()); }
    testkit::TempDir state;
    // Declared after state so that its directory exists when the recording program is built, since
    // members are initialised in declaration order.
    test::RecordingProgram grubby{kGrubby, state.path()};
};

// The fifth argument, true by default, adds --copy-default and --make-default. The second argument
// picks the EFI configuration under the lowercased distribution name. An empty argument string
// leaves out --args, and a fourth entry in the first vector is ignored.
TEST_F(BootEntries, AddKernelHandsBackGrubbysStatus) {
    grubby.answer(0, 3);
    EXPECT_EQ(grubby_add_kernel({"/boot/vmlinuz-upgrade", "/boot/initramfs-upgrade.img", "Upgrade"},
                                false, "x"),
              3);
    EXPECT_EQ(grubby_add_kernel({"/k", "/i", "T", "ignored"}, true, "CentOS", "a=1 b=2", false), 3);
    EXPECT_EQ(grubby_add_kernel({"/k", "/i", "T"}, false, "", "", false), 3);
    EXPECT_EQ(
        grubby.calls(),
        (Calls{{kGrubby, "--add-kernel", "/boot/vmlinuz-upgrade", "--initrd",
                "/boot/initramfs-upgrade.img", "--title", "Upgrade", "--copy-default",
                "--make-default", "-c", kBiosCfg},
               {kGrubby, "--add-kernel", "/k", "--initrd", "/i", "--title", "T", "--args",
                "a=1 b=2", "-c", "/boot/efi/EFI/centos/grub.cfg"},
               {kGrubby, "--add-kernel", "/k", "--initrd", "/i", "--title", "T", "-c", kBiosCfg}}));
    // Fewer than three entries throw before grubby runs, so the count stays at 3.
    EXPECT_THROW(grubby_add_kernel({"/k", "/i"}, false, ""), std::out_of_range);
    EXPECT_EQ(grubby.calls().size(), 3u);
}

// The --info query comes first. Either of its "no such entry" answers ends the call with true;
// otherwise the removal's status decides.
TEST_F(BootEntries, RemoveKernelRemovesOnlyAnExistingEntry) {
    const Calls query = {{kGrubby, "--info=/boot/vmlinuz-upgrade", "-c", kBiosCfg}};
    const std::vector<std::string> removal = {kGrubby, "--remove-kernel", "/boot/vmlinuz-upgrade",
                                              "-c", kBiosCfg};
    testkit::LogCapture log;
    // No such entry, as the classic and the boot-loader-spec grubby say it: nothing to remove.
    grubby.answer(1, 1, "grubby: kernel not found\n");
    EXPECT_TRUE(remove_kernel("upgrade", false, "x"));
    grubby.answer(2, 1, "The param /boot/vmlinuz-upgrade is incorrect\n");
    EXPECT_TRUE(remove_kernel("upgrade", false, "x"));
    // Two queries and no removal: runs 1 and 2 were both queries.
    EXPECT_EQ(grubby.calls(), (Calls{query[0], query[0]}));
    EXPECT_TRUE(log.at(Level::ERROR).empty());

    // Runs 3 and 4 are this call's query and removal, and runs 5 and 6 belong to the next call.
    grubby.answer(3, 0);  // the entry exists
    grubby.answer(4, 0);
    EXPECT_TRUE(remove_kernel("upgrade", false, "x"));
    grubby.answer(5, 0);
    grubby.answer(6, 1);
    EXPECT_FALSE(remove_kernel("upgrade", false, "x"));
    EXPECT_EQ(grubby.calls(), (Calls{query[0], query[0], query[0], removal, query[0], removal}));
    EXPECT_EQ(log.at(Level::ERROR), std::vector<std::string>{"grubby remove kernel error"});
}

// Every query outcome against both removal outcomes. Only grubby's own "no such entry"
// answer spares the removal; a query that failed for another reason (an unreadable
// configuration, a grubby that fails without a word) still lets the removal decide.
TEST_F(BootEntries, RemoveKernelAfterEachQueryOutcome) {
    const std::vector<std::string> query = {kGrubby, "--info=/boot/vmlinuz-upgrade", "-c",
                                            kBiosCfg};
    const std::vector<std::string> removal = {kGrubby, "--remove-kernel", "/boot/vmlinuz-upgrade",
                                              "-c", kBiosCfg};
    const std::string unreadable =
        "grubby: couldn't read /boot/grub2/grub.cfg: No such file or directory\n";
    const struct {
        const char* label;
        int query_status;
        std::string query_output;
        int removal_status;
        bool removal_runs;
        bool removed;
    } cases[] = {
        {"no such entry, classic grubby", 1, "grubby: kernel not found\n", 1, false, true},
        {"no such entry, boot-loader-spec grubby", 1,
         "The param /boot/vmlinuz-upgrade is incorrect\n", 0, false, true},
        {"unreadable configuration, removal works", 1, unreadable, 0, true, true},
        {"unreadable configuration, removal fails", 1, unreadable, 1, true, false},
        {"query failed without a word, removal works", 2, "", 0, true, true},
        {"query failed without a word, removal fails", 2, "", 3, true, false},
        {"entry exists, removal works", 0, "index=0\n", 0, true, true},
        {"entry exists, removal fails", 0, "index=0\n", 1, true, false},
    };
    // Run numbers keep counting across cases because the recording program numbers every run since
    // the fixture began. A case without a removal takes one number and the others take two, so the
    // third case answers runs 3 and 4.
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testkit::LogCapture log;
        const std::size_t before = grubby.calls().size();
        grubby.answer(++runs, c.query_status, c.query_output);
        if (c.removal_runs) grubby.answer(++runs, c.removal_status);
        EXPECT_EQ(remove_kernel("upgrade", false, "x"), c.removed);
        const Calls all = grubby.calls();
        // Only the runs this case added are compared.
        const Calls made(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(made, (c.removal_runs ? Calls{query, removal} : Calls{query}));
        EXPECT_EQ(log.at(Level::ERROR),
                  c.removed ? std::vector<std::string>{}
                            : std::vector<std::string>{"grubby remove kernel error"});
    }
}

// All three functions refuse any name holding a slash or "..", and they do so before grubby runs.
TEST_F(BootEntries, EntryNamesThatLeaveBootAreRefused) {
    for (const std::string name : {"../../etc/passwd", "a/b", "..", "x..y"}) {
        EXPECT_FALSE(remove_kernel(name, false, "x")) << name;
        EXPECT_FALSE(add_grub_cfg_args(name, false, "x")) << name;
        EXPECT_FALSE(remove_grub_cfg_args(name, false, "x")) << name;
    }
    EXPECT_TRUE(grubby.calls().empty());
}

TEST_F(BootEntries, AddConsoleArgument) {
    testkit::LogCapture log;
    EXPECT_TRUE(add_grub_cfg_args("upgrade", false, "x"));
    grubby.answer(2, 1);
    // 1 converts to true and selects /boot/efi/EFI/norvane/grub.cfg. Run 2 fails, so this call
    // returns false and logs one error.
    EXPECT_FALSE(add_grub_cfg_args("rollback", 1, "Norvane"));
    const std::string args = "--args=\"console=tty0\"";
    // 21 is 7 for --args= plus 14 for the quoted console=tty0: the quotes reach grubby as
    // characters, not as shell quoting.
    EXPECT_EQ(args.size(), 21u);
    EXPECT_EQ(grubby.calls(),
              (Calls{{kGrubby, "--update-kernel=/boot/vmlinuz-upgrade", args, "-c", kBiosCfg},
                     {kGrubby, "--update-kernel=/boot/vmlinuz-rollback", args, "-c",
                      "/boot/efi/EFI/norvane/grub.cfg"}}));
    EXPECT_EQ(log.at(Level::ERROR), std::vector<std::string>{"grubby add args error"});
}

// Each matching token of /proc/cmdline gets its own run, in command-line order. This covers quiet
// and every token starting with console, consoleblank=0 included; the capitalised Quiet and
// crashkernel stay.
TEST_F(BootEntries, RemovesConsoleAndQuietArgumentsOfTheRunningKernel) {
    test::bind_fixture_over(
        "/proc/cmdline",
        "BOOT_IMAGE=/vmlinuz-x ro quiet console=tty0 Quiet console=ttyS0 crashkernel=auto "
        "consoleblank=0\n");
    testkit::LogCapture log;
    EXPECT_TRUE(remove_grub_cfg_args("upgrade", false, "x"));
    Calls expected;
    for (const std::string token : {"quiet", "console=tty0", "console=ttyS0", "consoleblank=0"})
        expected.push_back({kGrubby, "--update-kernel=/boot/vmlinuz-upgrade", "-c", kBiosCfg,
                            "--remove-args=\"" + token + "\""});
    EXPECT_EQ(grubby.calls(), expected);
    EXPECT_EQ(log.at(Level::DEBUG).back(), "grubby remove args done");

    // The first failing run ends the operation.
    grubby.answer(6, 1);
    log.clear();
    EXPECT_FALSE(remove_grub_cfg_args("upgrade", false, "x"));
    EXPECT_EQ(grubby.calls().size(), 6u);
    EXPECT_EQ(log.at(Level::ERROR), std::vector<std::string>{"grubby update grub cfg error"});
    for (const auto& message : log.at(Level::DEBUG)) EXPECT_NE(message, "grubby remove args done");
}

TEST_F(BootEntries, CommandLineWithoutConsoleOrQuietRunsNothing) {
    test::bind_fixture_over("/proc/cmdline", "BOOT_IMAGE=/vmlinuz-x ro crashkernel=auto\n");
    // Having nothing to remove counts as success.
    EXPECT_TRUE(remove_grub_cfg_args("upgrade", false, "x"));
    EXPECT_TRUE(grubby.calls().empty());
}

TEST_F(BootEntries, MissingGrubbyReachesTheCaller) {
    fs::remove(kGrubby);
    testkit::LogCapture log;
    // The FileNotFoundError reaches the caller after exactly one error has been logged.
    EXPECT_THROW(remove_kernel("upgrade", false, "x"), runtime::FileNotFoundError);
    ASSERT_EQ(log.at(Level::ERROR).size(), 1u);
    EXPECT_TRUE(log.at(Level::ERROR)[0].starts_with("Error running " + kGrubby + ": "))
        << log.at(Level::ERROR)[0];
}

}  // namespace
}  // namespace vorn::actor
