/*
 * Pins the configuration constants: directory paths built from their roots without doubled
 * separators, size and count limits, permission modes, package lists, JDK versions and the log
 * level. A change to any constant fails here until this file matches it.
 */
#include "vorn/migration_audit/tool/configs.hpp"

#include <gtest/gtest.h>

namespace vorn::configs {
namespace {

// LOG_DIR alone keeps a trailing slash.
TEST(Configs, DirectoriesAreDerivedWithSingleSeparators) {
    EXPECT_EQ(WORK_DIR, "/opt/q7Norvane-upgrade");
    EXPECT_EQ(ETC_DIR, "/etc/q7Norvane");
    EXPECT_EQ(LOG_DIR, "/var/log/q7Norvane-upgrade/");
    EXPECT_EQ(OUTPUT_DIR, "/opt/q7Norvane-upgrade/output");
    EXPECT_EQ(SCAN_DIR, "/opt/q7Norvane-upgrade/scan");
    EXPECT_EQ(DATABASE_PATH, "/etc/q7Norvane/database_2.0.0.630");
    EXPECT_EQ(CONFIG_PATH, "/etc/q7Norvane/config");
}

TEST(Configs, LimitsModesAndLists) {
    // 5368709120 is 5 * 1024^3, and the log and output limits below are 20 and 100 times 1024^2.
    EXPECT_EQ(MAX_FILES_SIZE, 5368709120);
    EXPECT_EQ(WORK_DIR_FREE_SPACE_LIMIT, 5368709120);
    EXPECT_EQ(LOG_SIZE_LIMIT, 20971520);
    EXPECT_EQ(OUTPUT_DIR_FREE_SPACE_LIMIT, 104857600);
    EXPECT_EQ(MAX_FILES_NUMS, 500000);
    // Octal modes: the owner gets full access, the group reads (and enters directories), and
    // others get nothing.
    EXPECT_EQ(DIR_MODE, 0750u);
    EXPECT_EQ(FILE_MODE, 0640u);
    EXPECT_EQ(PACKAGE_REQUIRE, std::vector<std::string>{"grub2-common >= 1:2.04-8"});
    EXPECT_EQ(SRC_SWAP_PACKAGES, (std::vector<std::string>{"centos-release", "centos-logos"}));
    ASSERT_EQ(PRE_DELETE_PACKAGES.size(), 8u);
    EXPECT_EQ(PRE_DELETE_PACKAGES.front(), "lvm2-cluster");
    EXPECT_EQ(PRE_DELETE_PACKAGES.back(), "openlmi-providers");
    // Each target OS entry maps to the pair (8, 11).
    for (const auto& [name, versions] : TARGET_OS_JDK_VERSION_DICT) EXPECT_EQ(versions, std::make_pair(8, 11)) << name;
    EXPECT_EQ(TARGET_OS_JDK_VERSION_DICT.size(), 2u);
    EXPECT_EQ(Q7_LOG_LEVEL, logger::Level::INFO);
}

}  // namespace
}  // namespace vorn::configs
