/*
 * Tests `HarvestSafekeepRecord`, a memo of three maps: from a requirement, a shared object name or
 * an ELF path to the package or libraries it resolved to. The adders overwrite an existing key, so
 * the last answer wins. An empty answer is still stored, so the key shows up as present.
 */
#include "vorn/migration_audit/datastruct/harvest_safekeep_record.hpp"

#include <gtest/gtest.h>

namespace vorn::harvest_safekeep_record {
namespace {

using Texts = std::vector<std::string>;

TEST(HarvestSafekeepRecord, StartsEmptyAndTheLastAnswerUnderAKeyWins) {
    HarvestSafekeepRecord memo;
    EXPECT_TRUE(memo.rpm_require_pkg_name_map.empty());
    EXPECT_TRUE(memo.elf_map_so_require.empty());
    EXPECT_TRUE(memo.so_name_map_pkg_name.empty());

    memo.add_rpm_require_map_pkg_name("/bin/sh", "bash");
    memo.add_rpm_require_map_pkg_name("/bin/sh", "dash");
    memo.add_so_name_map_pkg_name("libz.so.1", "zlib");
    memo.add_so_name_map_pkg_name("libz.so.1", "zlib-ng");
    memo.add_elf_map_so_require("/opt/app/bin/app", Texts{"libc.so.6"});
    // The second list replaces the first whole rather than merging with it, so the stored order is
    // the new one.
    memo.add_elf_map_so_require("/opt/app/bin/app", Texts{"libz.so.1", "libc.so.6"});
    EXPECT_EQ(memo.rpm_require_pkg_name_map.at("/bin/sh"), "dash");
    EXPECT_EQ(memo.so_name_map_pkg_name.at("libz.so.1"), "zlib-ng");
    EXPECT_EQ(memo.elf_map_so_require.at("/opt/app/bin/app"), (Texts{"libz.so.1", "libc.so.6"}));
}

TEST(HarvestSafekeepRecord, AnEmptyAnswerIsStoredAsAnAnswer) {
    HarvestSafekeepRecord memo;
    // Storing "" or an empty list makes `contains` true, so "looked up, nothing found" differs
    // from a key never added.
    memo.add_so_name_map_pkg_name("libgone.so.1", "");
    memo.add_elf_map_so_require("/opt/app/bin/static", {});
    memo.add_rpm_require_map_pkg_name("nothing-provides-this", "");
    ASSERT_TRUE(memo.so_name_map_pkg_name.contains("libgone.so.1"));
    EXPECT_EQ(memo.so_name_map_pkg_name.at("libgone.so.1"), "");
    ASSERT_TRUE(memo.elf_map_so_require.contains("/opt/app/bin/static"));
    EXPECT_TRUE(memo.elf_map_so_require.at("/opt/app/bin/static").empty());
    EXPECT_TRUE(memo.rpm_require_pkg_name_map.contains("nothing-provides-this"));
}

}  // namespace
}  // namespace vorn::harvest_safekeep_record
