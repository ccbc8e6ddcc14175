/*
 * Tests RpmPackageNameOp::search_package_name_by_file, which finds the provider of a name in a
 * primary database and returns that package's location_href. The sample cases show a match through
 * the "()(64bit)" form and 32-bit providers being dropped. The hand-made database shows every
 * "Packages/" folder removed from the location, and an empty result when the provider has no
 * packages row.
 */
#include "vorn/migration_audit/database/db_data_operate/binpkg_bundle_label_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_data_operate/handmade_primary.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::binpkg_bundle_label_access {
namespace {

using testkit::handmade_primary;

const std::string kSrcPrimary = testkit::sample_primary(testkit::kSampleSource);

TEST(RpmPackageNameOpTest, FindsTheProviderOfALibraryName) {
    // Each case pairs the name looked up with the expected package file; an empty string means no
    // provider survives the 64-bit filter.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"libkb.so.1", "kblib-1.0-1.el7.noarch.rpm"},    // through "()(64bit)"
        {"libkbi.so.1", "zkbi64-1.0-1.el7.noarch.rpm"},  // the 32-bit answer is dropped
        {"libkb32.so", ""},                              // only a 32-bit package has it
        {"kbtool", "tomcatkb-7.0-1.el7.noarch.rpm"},
        {"libkb.so.1()(64bit)", "kblib-1.0-1.el7.noarch.rpm"},
        {"nothing()(64bit)", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(kSrcPrimary, name), expected)
            << name;
    }
    // A pkgKey of -1 matches no packages row and gives an empty string rather than an error.
    EXPECT_EQ(RpmPackageNameOp::_search_location_href_by_pkg_key(kSrcPrimary, -1), "");
    // A primary database that cannot be opened throws BaseCustomException.
    EXPECT_THROW(RpmPackageNameOp::search_package_name_by_file("/nonexistent/primary.sqlite", "x"),
                 BaseCustomException);
}

TEST(RpmPackageNameOpTest, RemovesEveryPackagesFolderFromTheLocation) {
    testkit::TempDir dir;
    const std::string db =
        handmade_primary(dir,
                         "INSERT INTO provides VALUES ('x', NULL, NULL, NULL, NULL, 1);"
                         "INSERT INTO provides VALUES ('y', NULL, NULL, NULL, NULL, 2);"
                         "INSERT INTO provides VALUES ('z', NULL, NULL, NULL, NULL, 3);"
                         "INSERT INTO packages (pkgKey, location_href) VALUES"
                         " (1, 'a/Packages/b/Packages/c.rpm'), (2, 'plain.rpm');");
    // Both "Packages/" segments are removed, so "a/Packages/b/Packages/c.rpm" becomes "a/b/c.rpm".
    EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(db, "x"), "a/b/c.rpm");
    EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(db, "y"), "plain.rpm");
    EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(db, "z"), "");  // no packages row
}

}  // namespace
}  // namespace vorn::binpkg_bundle_label_access
