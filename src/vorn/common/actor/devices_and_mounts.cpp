/*
 * Finds the disks that must not be touched, unmounts file systems and flushes data, all by running
 * external tools and splitting their text output into whitespace fields. Protected devices come
 * from mount lines whose mount point is "/" or starts with "/boot". Logical volumes under
 * /dev/mapper are traced through their volume group to the physical volumes pvs lists, and each
 * device also adds its whole disk. Listings go through shell_cmd, which logs them, while sync goes
 * through run_discarding_output.
 */
#include "vorn/common/actor/devices_and_mounts.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>

#include "vorn/common/actor/command_execution.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/direct_child.hpp"
#include "vorn/common/actor/paths.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// Only checked for existence; the command itself runs as "pvs", looked up along PATH.
constexpr const char* kPvsPath = "/usr/sbin/pvs";
constexpr const char* kMapperPrefix = "/dev/mapper/";
constexpr int kSyncRounds = 5;

void pause_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The fields of each line of a program's listing, run through shell_cmd.
std::vector<std::vector<std::string>> listing_fields(const std::vector<std::string>& program) {
    // The status is ignored: a failing program just gives whatever lines it printed, with standard
    // output and standard error mixed.
    std::vector<std::vector<std::string>> lines;
    for (const auto& line : runtime::splitlines(shell_cmd(program).output))
        lines.push_back(runtime::split(line));
    return lines;
}

// The volume group of a device-mapper name: "centos-root" -> "centos"; a doubled "-"
// stands for a "-" inside the name ("my--vg-root" -> "my-vg").
std::string volume_group_of(const std::string& device) {
    // Without any '/', rfind gives npos and npos + 1 wraps to 0, so the whole string is used.
    const std::string filename = device.substr(device.rfind('/') + 1);
    std::string group;
    for (std::size_t i = 0; i < filename.size(); ++i) {
        if (filename[i] != '-') {
            group += filename[i];
        } else if (i + 1 < filename.size() && filename[i + 1] == '-') {
            group += '-';
            ++i;
        } else {
            break;
        }
    }
    return group;
}

bool is_mount_below(const std::string& mount_point, const std::string& parent) {
    // "/mnt/a" is below "/mnt" but "/mnta" is not; a parent ending in '/', such as "/", takes
    // every longer path that starts with it; equal paths are not below.
    if (mount_point == parent || !mount_point.starts_with(parent)) return false;
    return parent.ends_with('/') || mount_point[parent.size()] == '/';
}

}  // namespace

std::string whole_disk(const std::string& device) {
    // Trailing digits go first: "/dev/sda1" becomes "/dev/sda"; "/dev/nvme0n1p2" becomes
    // "/dev/nvme0n1p", then the 'p' after a digit goes too. The 'p' is removed only when some
    // digits were stripped.
    std::string disk = device;
    while (!disk.empty() && runtime::is_digit(disk.back())) disk.pop_back();
    // A disk whose name ends in a digit numbers its partitions after a "p" (nvme0n1p2,
    // mmcblk0p1).
    if (disk.size() != device.size() && disk.size() >= 2 && disk.back() == 'p' &&
        runtime::is_digit(disk[disk.size() - 2]))
        disk.pop_back();
    return disk;
}

std::vector<std::string> get_lv_disks(const std::string& device) {
    std::vector<std::string> volumes;
    if (!path_exists(kPvsPath)) return volumes;
    const std::string group = volume_group_of(device);
    for (const auto& fields : listing_fields({"pvs"})) {
        // The header line and any line whose first field is not a /dev/ path are skipped; the
        // second field must equal the group exactly.
        if (fields.size() < 2 || !fields[0].starts_with("/dev/") || fields[1] != group) continue;
        volumes.push_back(fields[0]);
    }
    return volumes;
}

std::string get_lv_disk(const std::string& device) {
    const auto volumes = get_lv_disks(device);
    return volumes.empty() ? "" : volumes.front();
}

std::set<std::string> get_protect_device() {
    std::set<std::string> devices;
    for (const auto& fields : listing_fields({"mount"})) {
        // mount prints "device on mountpoint type ...", so fields[2] is the mount point; the
        // "/boot" prefix test also covers /boot/efi.
        if (fields.size() < 3 || (fields[2] != "/" && !fields[2].starts_with("/boot"))) continue;
        const std::string& device = fields[0];
        // For a mapper device whose group pvs does not report, or when pvs is missing, nothing is
        // added for that mount.
        const std::vector<std::string> held = device.starts_with(kMapperPrefix)
                                                  ? get_lv_disks(device)
                                                  : std::vector<std::string>{device};
        for (const auto& volume : held) {
            devices.insert(volume);
            // The set removes duplicates when several partitions share one disk.
            devices.insert(whole_disk(volume));
        }
    }
    return devices;
}

bool umount(const std::string& mnt, bool lazy, int maxretry, double retrysleep, bool delete_dir) {
    if (maxretry < 1) throw runtime::ValueError("maxretry must be at least 1");
    std::vector<std::string> umount_cmd = {"umount"};
    if (lazy) umount_cmd.push_back("-l");
    umount_cmd.push_back(mnt);
    // Trace with maxretry 3: attempts 1 and 2 fail, log (1/3) and (2/3), run fuser and sleep; the
    // third failure meets count == maxretry and returns false. That makes maxretry attempts and
    // maxretry - 1 sleeps.
    for (int count = 1; shell_cmd(umount_cmd).status != 0; ++count) {
        if (count == maxretry) return false;
        logger::log().warning("failed to unmount %s. retrying (%d/%d)...", mnt, count, maxretry);
        // Run only so shell_cmd logs the processes using the mount; its status is ignored.
        shell_cmd({"fuser", "-vm", mnt});
        pause_seconds(retrysleep);
    }
    if (delete_dir) {
        // Runs only after a successful unmount; a failing rmdir raises runtime::OSError instead of
        // returning false.
        if (::rmdir(mnt.c_str()) != 0) runtime::raise_os_error(errno, mnt);
        logger::log().debug("remove tmp mountdir %s", mnt);
    }
    return true;
}

bool umount_bind_dir(std::vector<std::string>& mounted_list) {
    for (const auto& fields : listing_fields({"mount"})) {
        if (fields.size() < 3) continue;
        // Entries appended here are visited in the same pass, so deeper mounts are
        // found below the ones just added.
        for (std::size_t i = 0; i < mounted_list.size(); ++i)
            if (is_mount_below(fields[2], mounted_list[i])) mounted_list.push_back(fields[2]);
    }
    std::vector<std::string> deepest_first = mounted_list;
    // Reverse lexical order puts "/mnt/a/b" before "/mnt/a", because a longer string with the same
    // prefix sorts after it.
    std::sort(deepest_first.begin(), deepest_first.end(), std::greater<>());
    // Each umount result is ignored, which is why this always returns true.
    for (const auto& mount_point : deepest_first) umount(mount_point);
    return true;
}

std::string plus_size(const std::string& start, long long increment) {
    // Trace: "1024MB" gives "1024", and 1024 + 512 gives "1536MB". A start shorter than two
    // characters gives an empty number and raises.
    const std::string number =
        start.size() >= 2 ? runtime::strip(start.substr(0, start.size() - 2)) : "";
    std::size_t used = 0;
    long long start_num = 0;
    try {
        // stoll throws when there are no digits or on overflow, and used counts the characters
        // parsed. "12xMB" parses 2 of 3 characters and is rejected below. A leading sign is
        // accepted.
        start_num = std::stoll(number, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (number.empty() || used != number.size())
        throw runtime::ValueError("invalid size: " + runtime::repr(start));
    return std::to_string(increment + start_num) + "MB";
}

bool flush_data_to_disk() {
    // A start failure propagates as runtime::OSError; a child ended by a signal shows a negative
    // status.
    const int status = run_discarding_output({"sync"});
    if (status != 0) {
        logger::log().error("do sync failed: %s",
                            "command ['sync'] returned exit status " + std::to_string(status));
        return false;
    }
    return true;
}

bool sync_to_disk() {
    for (int round = 0; round < kSyncRounds; ++round) {
        if (!flush_data_to_disk()) return false;
        // The pause follows every round, the last included, so a full success takes about five
        // seconds.
        pause_seconds(1.0);
    }
    return true;
}

}  // namespace vorn::actor
