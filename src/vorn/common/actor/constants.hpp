#pragma once
// The fixed values that the upgrade stages and the action library share: system paths,
// the state directory with its lock file, markers and temporary lists, the report files,
// directory lists, operator questions, stage banners, version comparison results and limits.
// Texts are character arrays, so they convert to std::string and std::string_view alike.
#include <array>
#include <string_view>

namespace vorn::actor {

// System files and programs.
inline constexpr char COMMON_OS_RELEASE_PATH[] = "/etc/os-release";
inline constexpr char COMMON_ETC_FSTAB_PATH[] = "/etc/fstab";
inline constexpr char COMMON_YUM_CONF_PATH[] = "/etc/yum.conf";
inline constexpr char COMMON_DNF_CONF_PATH[] = "/etc/dnf/dnf.conf";
inline constexpr char COMMON_SELINUX_CONFIG[] = "/etc/selinux/config";
inline constexpr char COMMON_CMDLINE_PATH[] = "/proc/cmdline";
inline constexpr char COMMON_LVM_PATH[] = "/usr/sbin/lvm";
inline constexpr char COMMON_FILES_CAPS_PATH[] = "/usr";
inline constexpr char COMMON_VAR_PATH[] = "var";  // relative on purpose

// Configuration file of the upgrade stages.
inline constexpr char COMMON_VORN_CONF_PATH[] = "/etc/vorn/vorn.conf";

// State directory: result files, markers and the single-instance lock file.
inline constexpr char COMMON_CHECK_RESULT_PATH[] = "/opt/vorn/check_result";
inline constexpr char COMMON_FILE_CAP_RESULT[] = "/opt/vorn/file_cap_result";
inline constexpr char COMMON_CHECK_AFTER_UPGRADE[] = "/opt/vorn/check_after_upgrade";
inline constexpr char COMMON_SERVICE_FLAG[] = "/opt/vorn/.need_service";
inline constexpr char COMMON_VORN_FLAG[] = "/opt/vorn/.vorn_dracut_flag";
inline constexpr char COMMON_BACKUP_COMPLETE_FLAG[] = "/opt/vorn/.backup_complete_flag";
inline constexpr char COMMON_PID_FILE[] = "/opt/vorn/vorn.lock";

// The file lists that the stages leave behind; deleted when the process is terminated.
inline constexpr std::array<std::string_view, 5> COMMON_TEMP_FILES{
    "/opt/vorn/rpm_files_list", "/opt/vorn/other_files_list", "/opt/vorn/tmp_files_list",
    "/opt/vorn/all_files_list", "/opt/vorn/single_rsync_file_list"};

// Stage report files.
inline constexpr char COMMON_PRE_REPORT[] = "/var/log/vorn-preupgrade.txt";
inline constexpr char COMMON_UPGRADE_REPORT[] = "/var/log/vorn-upgrade.txt";

// Directory lists.
inline constexpr std::array<std::string_view, 5> DEFAULT_BACK_UP_DIR{"/usr", "/etc", "/boot",
                                                                     "/var", "/run"};
inline constexpr std::array<std::string_view, 4> FORBIDDEN_STORE_PATH{"/usr", "/etc", "/boot",
                                                                      "/run"};
inline constexpr std::array<std::string_view, 1> FORBIDDEN_EXCLUDE_PATH{"/boot"};
inline constexpr std::array<std::string_view, 3> DOUBLE_REGION_STORE_PATH{"/var", "/etc", "/usr"};
inline constexpr std::array<std::string_view, 7> MOUNT_BIND_PATH{
    "/boot", "/boot/efi", "/proc", "/sys", "/dev", "/run", "/sys/firmware/efi/efivars"};

// Operator questions (each ends in ": " with no line end) and the texts of a refusal.
inline constexpr char COMMON_REBOOT_CONFIRMED[] =
    "You need to reboot system, Are you really want to reboot now? [Y/N]: ";
inline constexpr char COMMON_REBOOT_DENIED[] =
    "Reboot operation aborted. You need to reboot as soon as possbile.";
inline constexpr char COMMON_REMOVE_PKGS_CONFIRMED[] =
    "Please check and confirm whether to delete all packages? [Y/N]: ";
inline constexpr char COMMON_REMOVE_PKGS_DENIED[] = "Answer no, transaction aborted.";
inline constexpr char COMMON_CLEARPART_CONFIRMED[] =
    "This operation will clear all your data, Are you really want to clear this device? [Y/N]: ";
inline constexpr char COMMON_CLEARPART_NO[] = "Answer no, clear aborted.";
inline constexpr char COMMON_SWAP_CONFIRMED[] =
    "This operation will swap some packages above, Are you really want to do this now? [Y/N]: ";
inline constexpr char COMMON_SWAP_NO[] = "Answer no, swap aborted.";

// Stage banners, 57 characters each.
inline constexpr char COMMON_CHECK_STAGE[] =
    "====================== Check Stage ======================";
inline constexpr char REPORT_STAGE[] = "====================== Report Stage =====================";
inline constexpr char COMMON_BACKUP_STAGE[] =
    "====================== Backup Stage =====================";
inline constexpr char COMMON_PRE_UPGRADE_STAGE[] =
    "==================== Pre Upgrade Stage ==================";
inline constexpr char COMMON_PRE_ROLLBACK_STAGE[] =
    "=================== Pre Rollback Stage ==================";
inline constexpr char COMMON_PARTITION_STAGE[] =
    "===================== Partition Stage ===================";
inline constexpr char COMMON_SWAP_STAGE[] =
    "====================== Swap Stage =======================";

// Results of the distribution version comparison.
inline constexpr int COMPARE_FST_NEWER_THAN_SND = 100;
inline constexpr int COMPARE_FST_ODLER_THAN_SND = 101;
inline constexpr int COMPARE_FST_EUQAL_SND = 102;
inline constexpr int COMPARE_VERSION_FAILED = 103;

// Limits; their units belong to the stages that read them.
inline constexpr int COMMON_BIG_FILE_LIMIT = 5120;
inline constexpr int BACKUP_DISK_SPACE_THRESHOLD = 1024;

// The initramfs builder's module directory and the system's own module in it.
inline constexpr char DRACUT_MODULE[] = "/usr/lib/dracut/modules.d";
inline constexpr char VORN_MODULE[] = "99vorn";

// Environment flags the stages read: this library runs in a runtime of major version 3.
inline constexpr bool PY2 = false;
inline constexpr bool PY3 = true;

}  // namespace vorn::actor
