/*
 * Declares the settings as extern const objects, so that every file shares the single definitions
 * made in configs.cpp.
 */
#pragma once
// The system's fixed settings: directories, knowledge-base version, limits, log file
// settings, package lists, result directory names, collection kinds and modes.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vorn/logger/logger.hpp"

namespace vorn::configs {

// Code that reads these while its own file's statics are being initialised may see them before
// they are built, since that order across files is unspecified.
extern const std::string TARGET_OS_SHORT_NAME;
extern const std::map<std::string, std::pair<int, int>> TARGET_OS_JDK_VERSION_DICT;
extern const std::string DATABASE_VERSION;
extern const std::string WORK_DIR;
extern const std::string ETC_DIR;
extern const std::string LOG_DIR;
extern const std::string OUTPUT_DIR;
extern const std::string SCAN_DIR;
extern const std::string DATABASE_PATH;
// The base of the path of the script scanner's stdlib list.
extern const std::string CONFIG_PATH;
extern const std::int64_t WORK_DIR_FREE_SPACE_LIMIT;
extern const std::int64_t OUTPUT_DIR_FREE_SPACE_LIMIT;
extern const std::int64_t LOG_SIZE_LIMIT;
extern const int LOG_BACKUP_COUNT;
extern const std::string MIGRATION_AUDIT_LOG_FILE_NAME;
extern const logger::Level Q7_LOG_LEVEL;
extern const std::vector<std::string> PACKAGE_REQUIRE;
extern const std::vector<std::string> SRC_SWAP_PACKAGES;
extern const std::vector<std::string> PRE_DELETE_PACKAGES;
extern const std::string KZPKGS;
extern const std::string MIGRATION_AUDIT;
extern const std::string MIGRATION_AUDIT_DEBUG;
extern const std::string CONFIG_MIGRATE;
extern const std::string CONFIG_ANALYSE;
extern const std::int64_t MAX_FILES_NUMS;
extern const std::int64_t MAX_FILES_SIZE;
extern const std::string COLLECT;
extern const std::string HARDWARE;
extern const std::string CONFIG;
// A marker destination package that the suggestion leaves out of its package list.
extern const std::string RESERVED;
// Permission bits of type mode_t; the definitions give the octal values.
extern const mode_t DIR_MODE;
extern const mode_t FILE_MODE;
extern const std::string MIGRATION_AUDIT_HARVEST;
extern const std::string COMPACT_COLLECT;
extern const std::string HARDWARE_COLLECT;
extern const std::string CONF_COLLECT;

}  // namespace vorn::configs
