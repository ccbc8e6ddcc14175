/*
 * Changes boot entries by running grubby, always with "-c" pointed at the grub configuration that
 * grub_cfg_path picks for the EFI or BIOS boot. Each function that takes an entry name first
 * checks it with is_entry_name_safe, then maps it to /boot/vmlinuz-<name>. Results come from
 * grubby's exit status through shell_cmd, and the boolean functions log an error when the deciding
 * grubby call fails.
 */
#include "vorn/common/actor/boot_entries.hpp"

#include "vorn/common/actor/command_execution.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/text_files.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// A full path, so the spawn uses it directly instead of searching PATH.
constexpr const char* kGrubby = "/usr/sbin/grubby";
constexpr const char* kKernelPrefix = "/boot/vmlinuz-";

std::string kernel_path(const std::string& module_name) {
    return kKernelPrefix + module_name;
}

// How grubby says it has no entry for a kernel: the classic grubby (CentOS 7) and the
// boot-loader-spec grubby (CentOS 8) word it differently.
bool names_no_such_entry(const std::string& grubby_output) {
    // Either text anywhere in the output counts; it is only consulted when the query's status is
    // nonzero.
    return grubby_output.find("kernel not found") != std::string::npos ||
           grubby_output.find(" is incorrect") != std::string::npos;
}

}  // namespace

// For example, "5.10.0" passes, while "../x" or "a/b" is logged and refused.
bool is_entry_name_safe(const std::string& module_name) {
    if (module_name.find('/') == std::string::npos && module_name.find("..") == std::string::npos)
        return true;
    logger::log().error("boot entry name %s is refused: it holds \"/\" or \"..\"", module_name);
    return false;
}

std::string grub_cfg_path(bool is_efi, const std::string& os_name) {
    // The folder is the lowercase distribution name: os_name "CentOS" with is_efi gives
    // /boot/efi/EFI/centos/grub.cfg, and BIOS gives /boot/grub2/grub.cfg whatever os_name is.
    if (is_efi) return "/boot/efi/EFI/" + runtime::to_lower(os_name) + "/grub.cfg";
    return "/boot/grub2/grub.cfg";
}

int grubby_add_kernel(const std::vector<std::string>& grub_info, bool is_efi,
                      const std::string& os_name, const std::string& args, bool copy_default) {
    // The kernel, initramfs and title are passed as given; they do not go through
    // is_entry_name_safe.
    std::vector<std::string> cmd = {kGrubby,         "--add-kernel", grub_info.at(0), "--initrd",
                                    grub_info.at(1), "--title",      grub_info.at(2)};
    // With copy_default, which is the default, both flags are added together, so the new entry
    // copies the default entry and becomes the default.
    if (copy_default) cmd.insert(cmd.end(), {"--copy-default", "--make-default"});
    // An empty args adds no --args pair at all.
    if (!args.empty()) cmd.insert(cmd.end(), {"--args", args});
    cmd.insert(cmd.end(), {"-c", grub_cfg_path(is_efi, os_name)});
    return shell_cmd(cmd).status;
}

bool remove_kernel(const std::string& module_name, bool is_efi, const std::string& os_name) {
    if (!is_entry_name_safe(module_name)) return false;
    const std::string kernel = kernel_path(module_name);
    const std::string config = grub_cfg_path(is_efi, os_name);
    const std::vector<std::string> cmd_get_kernel_info = {kGrubby, "--info=" + kernel, "-c",
                                                          config};
    const std::vector<std::string> cmd_remove_kernel = {kGrubby, "--remove-kernel", kernel, "-c",
                                                        config};
    const ShellResult info = shell_cmd(cmd_get_kernel_info);
    // Only grubby's own "no such entry" answer means there is nothing to remove. A query
    // that failed for another reason (an unreadable configuration, a broken grubby) proves
    // nothing either way, so the removal is tried and its outcome decides.
    if (info.status != 0 && names_no_such_entry(info.output)) return true;
    // Reached after a successful query, or after one that failed for another reason; the removal's
    // exit status decides the result.
    if (shell_cmd(cmd_remove_kernel).status == 0) return true;
    logger::log().error("grubby remove kernel error");
    return false;
}

bool add_grub_cfg_args(const std::string& module_name, bool is_efi, const std::string& os_name) {
    if (!is_entry_name_safe(module_name)) return false;
    const std::vector<std::string> cmd_add_args = {
        kGrubby, "--update-kernel=" + kernel_path(module_name), "--args=\"console=tty0\"", "-c",
        grub_cfg_path(is_efi, os_name)};
    if (shell_cmd(cmd_add_args).status != 0) {
        logger::log().error("grubby add args error");
        return false;
    }
    logger::log().debug("grubby add args done");
    return true;
}

bool remove_grub_cfg_args(const std::string& module_name, bool is_efi, const std::string& os_name) {
    if (!is_entry_name_safe(module_name)) return false;
    // This is the base command; each matching argument below gets its own grubby call on a copy of
    // it.
    std::vector<std::string> cmd_update = {kGrubby, "--update-kernel=" + kernel_path(module_name)};
    const std::vector<std::string> cmdline_list = read_file_to_list(COMMON_CMDLINE_PATH);
    cmd_update.insert(cmd_update.end(), {"-c", grub_cfg_path(is_efi, os_name)});
    for (const auto& ele : cmdline_list) {
        // A prefix match, so "console=ttyS0,115200", "consoleblank=0" and "quiet" all qualify, and
        // every other argument is skipped.
        if (!ele.starts_with("console") && !ele.starts_with("quiet")) continue;
        std::vector<std::string> cmd = cmd_update;
        cmd.push_back("--remove-args=\"" + ele + "\"");
        // The first failed call stops the loop; arguments removed before it stay removed.
        if (shell_cmd(cmd).status != 0) {
            logger::log().error("grubby update grub cfg error");
            return false;
        }
    }
    logger::log().debug("grubby remove args done");
    return true;
}

}  // namespace vorn::actor
