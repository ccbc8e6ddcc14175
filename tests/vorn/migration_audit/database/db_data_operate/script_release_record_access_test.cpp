/*
 * Tests how PythonVersionDataOp finds the package for a Python version, given a primary database
 * path. The sample knowledge base covers exact matching and missing versions, and a database built
 * here covers the row-count rule and the file name cleanup.
 */
#include "vorn/migration_audit/database/db_data_operate/script_release_record_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_data_operate/handmade_primary.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::script_release_record_access {
namespace {

using testkit::handmade_primary;

// The source distribution's sample primary database, evaluated once at static initialisation.
const std::string kSrcPrimary = testkit::sample_primary(testkit::kSampleSource);
using testkit::kSampleTarget;

TEST(PythonVersionDataOpTest, FindsThePythonRuntimeOfAVersion) {
    EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version("3.6", kSrcPrimary),
              "kbpython-3.6.8-18.el7.noarch.rpm");  // keys 3 and 5 once each: the first
    EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version(
                  "3.9", testkit::sample_primary(kSampleTarget)),
              "python3-kbmod-2.1-1.nv6.noarch.rpm");
    // Only an exact version matches; partial, longer and empty versions all give "".
    for (const std::string version : {"3", "3.6.8", "3.9", ""}) {
        EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version(version, kSrcPrimary), "")
            << version;
    }
    EXPECT_THROW(
        PythonVersionDataOp::find_software_by_python_version("3.6", "/nonexistent/p.sqlite"),
        BaseCustomException);
}

// Key 2 wins with two "python(abi)" rows against one, and 'Packages/two' becomes "two.rpm".
TEST(PythonVersionDataOpTest, MoreRowsWinAndTheSuffixIsAdded) {
    testkit::TempDir dir;
    const std::string db =
        handmade_primary(dir,
                         "INSERT INTO provides VALUES ('python(abi)', 'EQ', '0', '3.6', NULL, 1);"
                         "INSERT INTO provides VALUES ('python(abi)', 'EQ', '0', '3.6', NULL, 2);"
                         "INSERT INTO provides VALUES ('python(abi)', 'EQ', '0', '3.6', NULL, 2);"
                         "INSERT INTO packages (pkgKey, location_href) VALUES"
                         " (1, 'Packages/one.rpm'), (2, 'Packages/two');");
    EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version("3.6", db), "two.rpm");
}

}  // namespace
}  // namespace vorn::script_release_record_access
