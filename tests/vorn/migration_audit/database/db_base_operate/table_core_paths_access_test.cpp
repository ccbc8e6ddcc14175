/*
 * Tests TableCorePathsAccess, which finds the rows and package keys for an exact path name. A path
 * prefix or a bare file name finds nothing. A missing database fails on its first query.
 */
#include "vorn/migration_audit/database/db_base_operate/table_core_paths_access.hpp"

#include <gtest/gtest.h>

#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_core_paths_access {
namespace {

TEST(TableCorePathsAccessTest, FindsThePackagesThatCarryAPath) {
    const TableCorePathsAccess access(testkit::sample_primary(testkit::kSampleSource));
    const auto rows = access.find_all_by_name("/usr/bin/kbsh");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pkgKey(), 4);
    EXPECT_EQ(rows[0].type(), "file");
    const auto keys = access.find_pkgkey_by_name("/usr/bin/kbsh");
    ASSERT_EQ(keys.size(), 1u);
    // find_pkgkey_by_name returns rows, so the key is read as the integer in the first column.
    EXPECT_EQ(runtime::sql::as_integer(keys[0].at(0)), 4);
    EXPECT_TRUE(access.find_all_by_name("/usr/bin/kbs").empty());
    EXPECT_TRUE(access.find_pkgkey_by_name("kbsh").empty());
    EXPECT_THROW(TableCorePathsAccess("/nonexistent").find_all_by_name("/x"), BaseCustomException);
}

}  // namespace
}  // namespace vorn::table_core_paths_access
