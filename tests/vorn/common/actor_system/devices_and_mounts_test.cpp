/*
 * Tests the device and mount helpers in two ways. Recording programs for mount, pvs and sync,
 * added through StandInPath, check how their output becomes protected devices and how a failure
 * stops a loop. Real tmpfs mounts below /mnt check retrying, lazy unmounting and the order in
 * which nested mounts are taken down.
 */
#include "vorn/common/actor/devices_and_mounts.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "system_stage.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using test::StandInPath;

// A trailing partition number is dropped, along with a "p" that separates it from a disk name
// ending in a digit. A name without a number, or one such as overlay, comes back unchanged.
TEST(WholeDisk, PartitionNumbersAndTheirSeparator) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/dev/sda1", "/dev/sda"},          {"/dev/sda", "/dev/sda"},
        {"/dev/vdb12", "/dev/vdb"},         {"/dev/nvme0n1p2", "/dev/nvme0n1"},
        {"/dev/mmcblk0p1", "/dev/mmcblk0"}, {"/dev/nvme10n2p15", "/dev/nvme10n2"},
        {"/dev/loop0p3", "/dev/loop0"},     {"overlay", "overlay"},
    };
    for (const auto& [device, disk] : cases) EXPECT_EQ(whole_disk(device), disk) << device;
}

class ProtectedDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        // pvs is absent unless a test creates it, and without it the logical volumes are not
        // looked up.
        fs::remove("/usr/sbin/pvs");
    }
    // Declared before the two recording programs it creates, since members are initialised in
    // declaration order.
    StandInPath path;
    test::RecordingProgram mount = path.add("mount");
    test::RecordingProgram pvs = path.add("pvs");
};

TEST_F(ProtectedDevices, RootAndBootWithTheirDisks) {
    mount.answer(0, 0,
                 "/dev/sda2 on / type xfs (rw,relatime)\n"
                 "proc on /proc type proc (rw)\n"
                 "/dev/sda1 on /boot type xfs (rw)\n"
                 "/dev/nvme0n1p2 on /boot/efi type vfat (rw)\n"
                 "/dev/mmcblk0p1 on /bootx type ext4 (rw)\n"
                 "/dev/sdb1 on /home type xfs (rw)\n"
                 "short line\n");
    // The devices of / and of every mount point starting with /boot, /bootx included, are kept
    // together with their whole disks. /home, proc and the short line add nothing.
    EXPECT_EQ(get_protect_device(),
              (std::set<std::string>{"/dev/sda2", "/dev/sda1", "/dev/sda", "/dev/nvme0n1p2",
                                     "/dev/nvme0n1", "/dev/mmcblk0p1", "/dev/mmcblk0"}));
    EXPECT_EQ(mount.calls().size(), 1u);
    // There is no /dev/mapper device, so pvs never runs.
    EXPECT_TRUE(pvs.calls().empty());
}

TEST_F(ProtectedDevices, LogicalVolumesProtectEveryVolumeOfTheirGroup) {
    mount.answer(0, 0,
                 "/dev/mapper/centos-root on / type xfs (rw)\n"
                 "/dev/mapper/my--vg-boot on /boot type xfs (rw)\n"
                 "overlay on /boot/x type overlay (rw)\n");
    // pvs exits 5 here, yet its listing is still used once the tool exists.
    pvs.answer(0, 5,
               "  PV             VG     Fmt  Attr PSize   PFree\n"
               "  /dev/sda2      centos lvm2 a--  <19.00g    0 \n"
               "  /dev/sdb       centos lvm2 a--  <20.00g    0 \n"
               "  /dev/nvme1n1p3 my-vg  lvm2 a--  <20.00g    0 \n"
               "  /dev/sdc       my     lvm2 a--  <20.00g    0 \n");
    // Without the volume tool the logical volumes add nothing.
    EXPECT_EQ(get_protect_device(), std::set<std::string>{"overlay"});
    EXPECT_TRUE(pvs.calls().empty());

    testkit::write_file("/usr/sbin/pvs", "");
    // my--vg-boot belongs to group my-vg, so /dev/sdc of group my is left out. Each physical
    // volume comes with its whole disk, and overlay is kept as it stands.
    EXPECT_EQ(get_protect_device(),
              (std::set<std::string>{"/dev/sda2", "/dev/sda", "/dev/sdb", "/dev/nvme1n1p3",
                                     "/dev/nvme1n1", "overlay"}));
    // There is one pvs run for each of the two logical volumes.
    EXPECT_EQ(pvs.calls().size(), 2u);
    // Gives the first physical volume listed for the group; an unknown group gives an empty
    // string.
    EXPECT_EQ(get_lv_disk("/dev/mapper/centos-root"), "/dev/sda2");
    EXPECT_EQ(get_lv_disk("/dev/mapper/other-root"), "");
}

TEST(PlusSize, AddsMegabytesToTheNumber) {
    // The leading number gets the megabytes added and MB appended, with no unit conversion. For
    // example, 2GB plus 100 gives 102MB, and " -24MB" plus 100 gives 76MB.
    EXPECT_EQ(plus_size("1024MB", 512), "1536MB");
    EXPECT_EQ(plus_size("2GB", 100), "102MB");
    EXPECT_EQ(plus_size(" -24MB", 100), "76MB");
    for (const char* bad : {"MB", "", "x1MB", "12 3MB", "0x10MB"})
        EXPECT_THROW(plus_size(bad, 1), runtime::ValueError) << bad;
}

TEST(SyncToDisk, StopsAtTheFirstFailedFlush) {
    ASSERT_TRUE(testkit::in_sandbox());
    EXPECT_TRUE(flush_data_to_disk());
    StandInPath path;
    const auto sync = path.add("sync");
    // Runs 1 and 2 succeed and run 3 fails, so exactly three runs happen and one error is logged.
    sync.answer(3, 1);
    testkit::LogCapture log;
    EXPECT_FALSE(sync_to_disk());
    EXPECT_EQ(sync.calls().size(), 3u);
    ASSERT_EQ(log.at(Level::ERROR).size(), 1u);
    EXPECT_TRUE(log.at(Level::ERROR)[0].starts_with("do sync failed: ")) << log.at(Level::ERROR)[0];
}

// Real tmpfs mounts below /mnt, which the sandbox keeps private.
class Unmounting : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        fs::create_directories(root);
    }
    static void mount_tmpfs(const std::string& where) {
        fs::create_directories(where);
        ASSERT_EQ(test::run_shell("mount -t tmpfs vorn-test '" + where + "'"), 0) << where;
    }
    static bool is_mounted(const std::string& where) {
        // The second field of each /proc/self/mounts line is the mount point.
        for (const auto& line : runtime::splitlines(testkit::read_file("/proc/self/mounts")))
            if (runtime::split(line).at(1) == where) return true;
        return false;
    }
    const std::string root = "/mnt/vorn-mounts";
};

TEST_F(Unmounting, BusyMountIsRetriedThenLeftInPlace) {
    const std::string busy = root + "/busy";
    mount_tmpfs(busy);
    testkit::write_file(busy + "/held", "x");
    // The open file keeps the tmpfs busy, so an unmount without the second argument set fails.
    const int held = ::open((busy + "/held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    {
        testkit::LogCapture log;
        EXPECT_FALSE(umount(busy, false, 1));
        EXPECT_TRUE(log.at(Level::WARNING).empty());
        // Two tries give one warning numbered 1/2, and the log also shows fuser -vm run on the
        // mount.
        EXPECT_FALSE(umount(busy, false, 2, 0.01, true));
        EXPECT_EQ(log.at(Level::WARNING),
                  std::vector<std::string>{"failed to unmount " + busy + ". retrying (1/2)..."});
        const auto debug = log.at(Level::DEBUG);
        EXPECT_NE(
            std::find(debug.begin(), debug.end(), "Running... ['fuser', '-vm', '" + busy + "']"),
            debug.end());
        EXPECT_TRUE(is_mounted(busy));
        EXPECT_TRUE(fs::exists(busy + "/held"));
    }
    // Zero tries is a ValueError.
    EXPECT_THROW(umount(busy, false, 0), runtime::ValueError);
    testkit::LogCapture log;
    // With the second argument true, the log shows umount -l, the unmount succeeds while the file
    // is still open, and the mount directory is removed.
    EXPECT_TRUE(umount(busy, true, 3, 0.01, true));
    ::close(held);
    EXPECT_FALSE(is_mounted(busy));
    EXPECT_FALSE(fs::exists(busy));
    const auto debug = log.at(Level::DEBUG);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "Running... ['umount', '-l', '" + busy + "']"),
              debug.end());
    EXPECT_EQ(debug.back(), "remove tmp mountdir " + busy);
}

TEST_F(Unmounting, BindDirTakesSubMountsDeepestFirstButNotNeighbours) {
    const std::string sys = root + "/sys";
    for (const auto& where : {sys, sys + "/fs/cgroup", sys + "/fs/cgroup/cpu", root + "/sysroot"})
        mount_tmpfs(where);
    std::vector<std::string> mounted = {sys};
    testkit::LogCapture log;
    // The list grows with the mounts found below its entries. /sysroot shares the prefix sys but
    // is not below it, so it stays mounted.
    EXPECT_TRUE(umount_bind_dir(mounted));
    // The deepest mount lies below two listed paths, so it is listed (and unmounted) twice.
    EXPECT_EQ(mounted, (std::vector<std::string>{sys, sys + "/fs/cgroup", sys + "/fs/cgroup/cpu",
                                                 sys + "/fs/cgroup/cpu"}));
    for (const auto& where : {sys, sys + "/fs/cgroup", sys + "/fs/cgroup/cpu"})
        EXPECT_FALSE(is_mounted(where));
    EXPECT_TRUE(is_mounted(root + "/sysroot"));
    std::vector<std::string> umounts;
    for (const auto& message : log.at(Level::DEBUG))
        if (message.starts_with("Running... ['umount'")) umounts.push_back(message);
    const auto run = [](const std::string& where) {
        return "Running... ['umount', '" + where + "']";
    };
    // Unmounting runs deepest first: four umount runs of the cpu mount, then cgroup, then sys.
    EXPECT_EQ(umounts,
              (std::vector<std::string>{run(sys + "/fs/cgroup/cpu"), run(sys + "/fs/cgroup/cpu"),
                                        run(sys + "/fs/cgroup/cpu"), run(sys + "/fs/cgroup/cpu"),
                                        run(sys + "/fs/cgroup"), run(sys)}));

    std::vector<std::string> none;
    // An empty list gives true and stays empty.
    EXPECT_TRUE(umount_bind_dir(none));
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vorn::actor
