#pragma once
// The devices that hold the root and boot file systems, unmounting with retries, and
// flushing data to disk.
#include <set>
#include <string>
#include <vector>

namespace vorn::actor {

// The devices mounted at "/" or under "/boot", with the whole disks they lie on; for a
// logical volume, every physical volume of its volume group and their disks.
std::set<std::string> get_protect_device();
// The first physical volume of the volume group of a device-mapper device, or "".
std::string get_lv_disk(const std::string& device);
// Every physical volume of that volume group, in the order pvs lists them.
std::vector<std::string> get_lv_disks(const std::string& device);
// The whole disk of a partition: /dev/sda1 -> /dev/sda, /dev/nvme0n1p2 -> /dev/nvme0n1.
std::string whole_disk(const std::string& device);

// Unmounts mnt with at most maxretry attempts (runtime::ValueError below 1); with delete,
// removes the emptied mount directory afterwards. True when it was unmounted.
bool umount(const std::string& mnt, bool lazy = false, int maxretry = 3, double retrysleep = 1.0,
            bool delete_dir = false);
// Adds to mounted_list every mount point below its entries (whole path components) and
// unmounts them all, deepest first. Always true.
bool umount_bind_dir(std::vector<std::string>& mounted_list);

// "1024MB" plus 512 is "1536MB"; the last two characters are the unit and are dropped.
std::string plus_size(const std::string& start, long long increment);

bool flush_data_to_disk();
// Five flushes with a one-second pause after each; false at the first that fails.
bool sync_to_disk();

}  // namespace vorn::actor
