#pragma once
// Boot entries and kernel arguments, changed through grubby on the grub configuration
// of the BIOS or the EFI boot.
#include <string>
#include <vector>

namespace vorn::actor {

// Entry names become file names under /boot (/boot/vmlinuz-<name>, the initramfs image):
// a name holding "/" or ".." could name a file elsewhere, so it is logged and refused.
bool is_entry_name_safe(const std::string& module_name);

// The grub configuration that grubby is pointed at.
std::string grub_cfg_path(bool is_efi, const std::string& os_name);

// Adds the entry grub_info = {kernel image, initramfs image, title}; grubby's exit
// status. std::out_of_range when grub_info holds fewer than three items.
int grubby_add_kernel(const std::vector<std::string>& grub_info, bool is_efi,
                      const std::string& os_name, const std::string& args = "",
                      bool copy_default = true);
// Removes the entry of /boot/vmlinuz-<module_name> unless grubby's query answers that it
// has none; true when it is gone, false (logged) when the removal failed.
bool remove_kernel(const std::string& module_name, bool is_efi, const std::string& os_name);
// Adds console=tty0 to the entry of /boot/vmlinuz-<module_name>.
bool add_grub_cfg_args(const std::string& module_name, bool is_efi, const std::string& os_name);
// Removes from that entry every argument of the running kernel that begins with
// "console" or "quiet".
bool remove_grub_cfg_args(const std::string& module_name, bool is_efi, const std::string& os_name);

}  // namespace vorn::actor
