/*
 * Tests TableCoreBundlesAccess, which answers lookups on the packages table of a primary database.
 * It finds the key of a location_href, the href of a key or a name, and every record with a name.
 * Matching is exact, so an href without its directory, a name prefix or a % wildcard finds
 * nothing. A missed key gives -1 and a missed href gives an empty string, while a NULL
 * location_href gives an empty optional.
 */
#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_core_bundles_access {
namespace {

TEST(TableCoreBundlesAccessTest, AnswersOnARealPrimaryDatabase) {
    const TableCoreBundlesAccess access(testkit::sample_primary(testkit::kSampleSource));
    EXPECT_EQ(access.find_pkgkey_by_location_href("Packages/kbshell-4.2.46-34.el7.noarch.rpm"), 4);
    // Without the "Packages/" directory the href does not match, so the key is -1.
    EXPECT_EQ(access.find_pkgkey_by_location_href("kbshell-4.2.46-34.el7.noarch.rpm"), -1);
    EXPECT_EQ(access.find_location_href_by_pkgkey(4), "Packages/kbshell-4.2.46-34.el7.noarch.rpm");
    EXPECT_EQ(access.find_location_href_by_pkgkey(-1), "");
    // The sample has two kblib records, and the href returned belongs to version 1.0 rather than
    // the 1.1 record read below.
    EXPECT_EQ(access.find_location_href_by_name("kblib"), "Packages/kblib-1.0-1.el7.noarch.rpm");
    EXPECT_EQ(access.find_location_href_by_name("kbli"), "");
    const auto records = access.find_all_by_name("kblib");
    // The second kblib record has key 2, epoch "0" and version 1.1.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].pkgKey, 2);
    EXPECT_EQ(records[1].epoch, "0");
    EXPECT_EQ(records[1].version, "1.1");
    EXPECT_TRUE(access.find_all_by_name("kb%").empty());
}

TEST(TableCoreBundlesAccessTest, NullLocationIsNoValueAndMissingFileFails) {
    testkit::TempDir dir;
    const std::string db = (dir / "primary.sqlite").string();
    // Builds a packages table with the columns of a primary database and one row whose
    // location_href is left NULL.
    testkit::make_db(db,
                     "CREATE TABLE packages (pkgKey INTEGER PRIMARY KEY, pkgId TEXT, name TEXT,"
                     " arch TEXT, version TEXT, epoch TEXT, release TEXT, summary TEXT,"
                     " description TEXT, url TEXT, time_file INTEGER, time_build INTEGER,"
                     " rpm_license TEXT, rpm_vendor TEXT, rpm_group TEXT, rpm_buildhost TEXT,"
                     " rpm_sourcerpm TEXT, rpm_header_start INTEGER, rpm_header_end INTEGER,"
                     " rpm_packager TEXT, size_package INTEGER, size_installed INTEGER,"
                     " size_archive INTEGER, location_href TEXT, location_base TEXT,"
                     " checksum_type TEXT);"
                     "INSERT INTO packages (pkgKey, name) VALUES (1, 'ghost');");
    const TableCoreBundlesAccess access(db);
    EXPECT_FALSE(access.find_location_href_by_pkgkey(1).has_value());
    EXPECT_FALSE(access.find_location_href_by_name("ghost").has_value());
    // Construction succeeds on a missing file; the failure comes only with the first query.
    const TableCoreBundlesAccess missing((dir / "none.sqlite").string());
    EXPECT_THROW(missing.find_location_href_by_pkgkey(1), BaseCustomException);
}

}  // namespace
}  // namespace vorn::table_core_bundles_access
