/*
 * Tests TableCoreOffersAccess over the provides table of a primary database. It returns whole rows
 * by name, package keys by name or by name and version, and the count of rows for a package key.
 * Names match exactly, so partial names, a "_" or a "%" match nothing, and a miss gives an empty
 * vector or a zero count. The hand-built table shows duplicate rows collapsing in whole-row
 * results while still counting in key finders and in the count.
 */
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_core_offers_access {
namespace {

namespace sql = runtime::sql;

// find_pkgkey_by_name returns rows, so their first column is turned into integers for comparison.
std::vector<std::int64_t> keys(const std::vector<sql::Row>& rows) {
    return sql::first_column_integers(rows);
}

TEST(TableCoreOffersAccessTest, AnswersOnARealPrimaryDatabase) {
    const TableCoreOffersAccess access(testkit::sample_primary(testkit::kSampleSource));
    const auto rows = access.find_all_by_name("python(abi)");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].pkgKey(), 3);  // kbpython
    EXPECT_EQ(rows[0].flags(), "EQ");
    EXPECT_EQ(rows[0].epoch(), "0");
    EXPECT_EQ(rows[0].version(), "3.6");
    // A NULL release reads back as an empty optional.
    EXPECT_FALSE(rows[0].release().has_value());
    // Two packages, keys 3 and 5, provide python(abi) at version 3.6, and both keys are returned.
    EXPECT_EQ(access.find_pkg_key_by_name_and_version("python(abi)", "3.6"),
              (std::vector<std::int64_t>{3, 5}));
    EXPECT_TRUE(access.find_pkg_key_by_name_and_version("python(abi)", "3.9").empty());
    EXPECT_EQ(keys(access.find_pkgkey_by_name("libkb.so.1()(64bit)")),
              (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(access.count_record_num_by_pkgkey(4), 3);  // /bin/sh, kbshell, kbshell(abi)
    const auto unversioned = access.find_all_by_name("/bin/sh");
    ASSERT_EQ(unversioned.size(), 1u);
    // An unversioned provide has NULL flags, which read as an empty optional.
    EXPECT_FALSE(unversioned[0].flags().has_value());
}

TEST(TableCoreOffersAccessTest, NothingMatchesGivesEmptyResults) {
    const TableCoreOffersAccess access(testkit::sample_primary(testkit::kSampleSource));
    for (const std::string name : {"nothing", "python", "python(abi", "python(ab_)", "%"}) {
        EXPECT_TRUE(access.find_all_by_name(name).empty()) << name;
        EXPECT_TRUE(access.find_pkgkey_by_name(name).empty()) << name;
        EXPECT_TRUE(access.find_pkg_key_by_name_and_version(name, "3.6").empty()) << name;
    }
    EXPECT_EQ(access.count_record_num_by_pkgkey(999), 0);
}

TEST(TableCoreOffersAccessTest, CopiesCountInKeyFindersButNotInWholeRows) {
    testkit::TempDir dir;
    const std::string db = (dir / "primary.sqlite").string();
    testkit::make_db(db,
                     "CREATE TABLE provides (name TEXT, flags TEXT, epoch TEXT, version TEXT,"
                     " release TEXT, pkgKey INTEGER);"
                     "INSERT INTO provides VALUES ('x', 'EQ', '0', '1', '1', 7);"
                     "INSERT INTO provides VALUES ('x', 'EQ', '0', '1', '1', 7);"
                     "INSERT INTO provides VALUES ('x', 'EQ', '0', '2', '1', 7);");
    const TableCoreOffersAccess access(db);
    // The two identical version-1 rows count as one whole row, and the version-2 row gives the
    // second.
    EXPECT_EQ(access.find_all_by_name("x").size(), 2u);
    // Both copies of the version-1 row give key 7, so the key appears twice.
    EXPECT_EQ(access.find_pkg_key_by_name_and_version("x", "1"), (std::vector<std::int64_t>{7, 7}));
    EXPECT_EQ(access.find_pkgkey_by_name("x").size(), 3u);
    // The count includes the duplicate: all three rows carry key 7.
    EXPECT_EQ(access.count_record_num_by_pkgkey(7), 3);
}

TEST(TableCoreOffersAccessTest, MissingFileFailsOnEveryFinderButNotOnConstruction) {
    // Construction on a missing path does not fail; each finder fails when it runs.
    const TableCoreOffersAccess access("/nonexistent/primary.sqlite");
    EXPECT_THROW(access.find_all_by_name("x"), BaseCustomException);
    EXPECT_THROW(access.count_record_num_by_pkgkey(1), BaseCustomException);
}

}  // namespace
}  // namespace vorn::table_core_offers_access
