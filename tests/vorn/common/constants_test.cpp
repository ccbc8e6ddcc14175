/*
 * Tests fixed values from constants.hpp. It checks that each stage banner is 57 characters wide
 * with known "=" runs on each side of its title, that every question ends with "[Y/N]: ", that
 * /var is in the default backup list but not the forbidden list, which temp files come first and
 * last, and that the compare codes run consecutively from 100.
 */
#include "vorn/common/actor/constants.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

namespace vorn::actor {
namespace {

// The "=" runs on both sides of a banner's title.
std::pair<std::size_t, std::size_t> runs(std::string_view banner) {
    // The index of the first non-'=' character equals the count of leading '='.
    const std::size_t before = banner.find_first_not_of('=');
    // For a 57-character banner whose last title character is at index 34, this gives 57 - 34 - 1
    // = 22 trailing '='.
    const std::size_t after = banner.size() - banner.find_last_not_of('=') - 1;
    return {before, after};
}

TEST(Constants, BannersAreFiftySevenCharactersWide) {
    // Each pair gives the counts of leading and trailing '='.
    const std::pair<std::string_view, std::pair<std::size_t, std::size_t>> banners[] = {
        {COMMON_CHECK_STAGE, {22, 22}},        {REPORT_STAGE, {22, 21}},
        {COMMON_BACKUP_STAGE, {22, 21}},       {COMMON_PRE_UPGRADE_STAGE, {20, 18}},
        {COMMON_PRE_ROLLBACK_STAGE, {19, 18}}, {COMMON_PARTITION_STAGE, {21, 19}},
        {COMMON_SWAP_STAGE, {22, 23}}};
    for (const auto& [banner, sides] : banners) {
        EXPECT_EQ(banner.size(), 57u) << banner;
        EXPECT_EQ(runs(banner), sides) << banner;
    }
}

TEST(Constants, QuestionsEndReadyForTheAnswer) {
    for (std::string_view question : {COMMON_REBOOT_CONFIRMED, COMMON_REMOVE_PKGS_CONFIRMED,
                                      COMMON_CLEARPART_CONFIRMED, COMMON_SWAP_CONFIRMED}) {
        EXPECT_TRUE(question.ends_with("[Y/N]: ")) << question;
    }
}

TEST(Constants, DirectoryListsAndResults) {
    EXPECT_EQ(std::string_view(COMMON_VAR_PATH), "var");
    // /var may be chosen for backup, so it appears once in that list and never among the forbidden
    // store paths.
    EXPECT_EQ(std::count(DEFAULT_BACK_UP_DIR.begin(), DEFAULT_BACK_UP_DIR.end(), "/var"), 1);
    EXPECT_EQ(std::count(FORBIDDEN_STORE_PATH.begin(), FORBIDDEN_STORE_PATH.end(), "/var"), 0);
    EXPECT_EQ(COMMON_TEMP_FILES.front(), "/opt/vorn/rpm_files_list");
    EXPECT_EQ(COMMON_TEMP_FILES.back(), "/opt/vorn/single_rsync_file_list");
    // The codes are 100, 101, 102 and 103 in this order.
    EXPECT_EQ(COMPARE_FST_NEWER_THAN_SND + 1, COMPARE_FST_ODLER_THAN_SND);
    EXPECT_EQ(COMPARE_FST_ODLER_THAN_SND + 1, COMPARE_FST_EUQAL_SND);
    EXPECT_EQ(COMPARE_FST_EUQAL_SND + 1, COMPARE_VERSION_FAILED);
    EXPECT_EQ(COMPARE_FST_NEWER_THAN_SND, 100);
}

}  // namespace
}  // namespace vorn::actor
