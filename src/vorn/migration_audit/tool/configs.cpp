/*
 * Defines the fixed settings. Some are built from earlier ones, which works because definitions in
 * one file are initialised in the order they are written.
 */
#include "vorn/migration_audit/tool/configs.hpp"

#include <sys/stat.h>

namespace vorn::configs {

namespace {
// Only the first "{}" is filled; a pattern without one comes back unchanged.
std::string fill_braces(std::string pattern, const std::string& value) {
    const auto pos = pattern.find("{}");
    return pos == std::string::npos ? pattern : pattern.replace(pos, 2, value);
}
// Adds exactly one slash unless head already ends with one: "/etc/x" and "config" give
// "/etc/x/config".
std::string join_one(const std::string& head, const std::string& tail) {
    return head.ends_with('/') ? head + tail : head + "/" + tail;
}
}  // namespace

const std::string TARGET_OS_SHORT_NAME = "Norvane";
const std::map<std::string, std::pair<int, int>> TARGET_OS_JDK_VERSION_DICT = {
    {"Norvane5.1-LTS-SP1", {8, 11}},
    {"Norvane6.2-LTS", {8, 11}},
};
const std::string DATABASE_VERSION = "2.0.0.630";
// WORK_DIR and ETC_DIR must stay below TARGET_OS_SHORT_NAME, since they read it while being built.
const std::string WORK_DIR = fill_braces("/opt/q7{}-upgrade", TARGET_OS_SHORT_NAME);
const std::string ETC_DIR = fill_braces("/etc/q7{}", TARGET_OS_SHORT_NAME);
// Unlike the other directories, LOG_DIR ends with a slash.
const std::string LOG_DIR = "/var/log/q7" + TARGET_OS_SHORT_NAME + "-upgrade/";
const std::string OUTPUT_DIR = join_one(WORK_DIR, "output");
const std::string SCAN_DIR = join_one(WORK_DIR, "scan");
const std::string DATABASE_PATH = fill_braces(join_one(ETC_DIR, "database_{}"), DATABASE_VERSION);
// The stdlib list used by the script scanner is read from CONFIG_PATH/python/stdlib.
const std::string CONFIG_PATH = join_one(ETC_DIR, "config");
const std::int64_t WORK_DIR_FREE_SPACE_LIMIT = 5368709120;
const std::int64_t OUTPUT_DIR_FREE_SPACE_LIMIT = 104857600;
const std::int64_t LOG_SIZE_LIMIT = 20971520;
const int LOG_BACKUP_COUNT = 5;
const std::string MIGRATION_AUDIT_LOG_FILE_NAME = "migration-audit.log";
const logger::Level Q7_LOG_LEVEL = logger::Level::INFO;
const std::vector<std::string> PACKAGE_REQUIRE = {"grub2-common >= 1:2.04-8"};
const std::vector<std::string> SRC_SWAP_PACKAGES = {"centos-release", "centos-logos"};
const std::vector<std::string> PRE_DELETE_PACKAGES = {
    "lvm2-cluster",     "bclinux-release", "sysvinit-tools", "iwl7265-firmware",
    "ivtv-firmware",    "sg3_utils-libs",  "perl-Time-HiRes", "openlmi-providers",
};
const std::string KZPKGS = "kzpkgs";
const std::string MIGRATION_AUDIT = "migration-audit";
const std::string MIGRATION_AUDIT_DEBUG = "migration-audit-debug";
const std::string CONFIG_MIGRATE = "config_migrate";
const std::string CONFIG_ANALYSE = "config_analyse";
const std::int64_t MAX_FILES_NUMS = 500000;
const std::int64_t MAX_FILES_SIZE = 5368709120;
const std::string COLLECT = "collect";
const std::string HARDWARE = "hardware";
const std::string CONFIG = "config";
const std::string RESERVED = "reserved";
// Owner read, write and search, plus group read and search: 0750.
const mode_t DIR_MODE = S_IRUSR | S_IWUSR | S_IXUSR | S_IRGRP | S_IXGRP;
// Owner read and write, plus group read: 0640.
const mode_t FILE_MODE = S_IRUSR | S_IWUSR | S_IRGRP;
const std::string MIGRATION_AUDIT_HARVEST = "migration-audit-harvest";
const std::string COMPACT_COLLECT = "compact-collect";
const std::string HARDWARE_COLLECT = "hardware-collect";
const std::string CONF_COLLECT = "conf-collect";

}  // namespace vorn::configs
