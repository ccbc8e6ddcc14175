/*
 * Rebuilds the initramfs for a named boot entry and copies the running kernel's image under that
 * entry's name. set_dracut_module reads the running kernel version from uname -r, creates the
 * marker files, and runs dracut and then cp. It removes the markers once those commands have
 * returned, whether they succeeded or not.
 */
#include "vorn/common/actor/initramfs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "vorn/common/actor/boot_entries.hpp"
#include "vorn/common/actor/command_execution.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/paths.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// Creates the marker empty when it is missing; an existing one is left as it is.
void touch_marker(const std::string& path) {
    // O_CREAT without O_TRUNC keeps an existing marker's content; the descriptor is needed only to
    // create the file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) runtime::raise_os_error(errno, path);
    ::close(fd);
}

void remove_marker(const std::string& path) {
    // A missing marker is not an error, so removing a marker that was never created does nothing.
    if (path_exists(path) && ::unlink(path.c_str()) != 0) runtime::raise_os_error(errno, path);
}

}  // namespace

bool set_dracut_module(const StageOptions& args, const std::string& module_name) {
    // A refused name returns false before any marker is created or any command is run.
    if (!is_entry_name_safe(module_name)) return false;
    const auto [sh_ret, sh_info] = shell_cmd({"uname", "-r"});
    if (sh_ret != 0) {
        logger::log().error("get os version failed, returned %d", sh_ret);
        return false;
    }
    // Only the first line of uname's output is kept, without its line feed.
    const std::string kver_name = sh_info.substr(0, sh_info.find('\n'));

    touch_marker(COMMON_VORN_FLAG);
    // The service marker is created for rollback, and for upgrade only when args.local is set.
    if ((module_name == "upgrade" && args.local) || module_name == "rollback")
        touch_marker(COMMON_SERVICE_FLAG);

    const std::string initramfs = "/boot/initramfs-" + module_name + ".img";
    std::vector<std::string> dracut_cmd = {"dracut", "-f"};
    // dracut is asked for the lvm module only when COMMON_LVM_PATH exists.
    if (path_exists(COMMON_LVM_PATH)) dracut_cmd.insert(dracut_cmd.end(), {"-a", "lvm"});
    dracut_cmd.insert(dracut_cmd.end(), {"--kver=" + kver_name, initramfs});
    const std::vector<std::string> cp_cmd = {"cp", "-a", "/boot/vmlinuz-" + kver_name,
                                             "/boot/vmlinuz-" + module_name};

    bool result = false;
    const auto [dracut_ret, dracut_info] = shell_cmd(dracut_cmd);
    // cp runs only after dracut has succeeded, so a failed build is never followed by a copied
    // kernel.
    if (dracut_ret == 0) {
        const auto [cp_ret, cp_info] = shell_cmd(cp_cmd);
        if (cp_ret != 0) {
            logger::log().error("cp vmlinuz failed, returned %d, fail info was: %s", cp_ret,
                                runtime::strip(cp_info));
        } else {
            result = true;
        }
    } else {
        logger::log().error("make initramfs failed, returned %d, fail info was: %s", dracut_ret,
                            runtime::strip(dracut_info));
    }
    // Both markers are removed whether the commands succeeded or failed.
    remove_marker(COMMON_VORN_FLAG);
    remove_marker(COMMON_SERVICE_FLAG);
    logger::log().debug("make initramfs with dracut done");
    return result;
}

}  // namespace vorn::actor
