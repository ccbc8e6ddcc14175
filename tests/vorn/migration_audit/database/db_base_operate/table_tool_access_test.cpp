/*
 * Tests TableToolAccess, which finds the name of the package that provides a command in the
 * command table. Matching is exact, so a prefix or a "%" finds nothing and gives an empty string.
 * A NULL pkg_name gives an empty optional. A database without the table lets the SQL error
 * through, and a missing file fails with a message naming it.
 */
#include "vorn/migration_audit/database/db_base_operate/table_tool_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::table_tool_access {
namespace {

TEST(TableToolAccessTest, PackageOfACommand) {
    const TableToolAccess source(testkit::sample_pair_db(testkit::kSampleSource));
    EXPECT_EQ(source.find_pkg_name_by_cmd("kbsh"), "kbshell-4.2.46-34.el7.noarch.rpm");
    EXPECT_EQ(source.find_pkg_name_by_cmd("kbpython3"), "kbpython.rpm");
    EXPECT_EQ(source.find_pkg_name_by_cmd("kbs"), "");
    EXPECT_EQ(source.find_pkg_name_by_cmd("kb%"), "");
}

TEST(TableToolAccessTest, NullPackageMissingTableAndMissingFile) {
    testkit::TempDir dir;
    const std::string db = (dir / "kb.sqlite").string();
    testkit::make_db(db,
                     "CREATE TABLE command (command_id INTEGER PRIMARY KEY, command TEXT,"
                     " pkg_name TEXT); INSERT INTO command VALUES (1, 'x', NULL);");
    EXPECT_FALSE(TableToolAccess(db).find_pkg_name_by_cmd("x").has_value());
    const std::string bare = (dir / "bare.sqlite").string();
    testkit::make_db(bare, "CREATE TABLE other (a INTEGER);");
    // The file exists but lacks the command table, so the SQL OperationalError passes unchanged
    // rather than becoming a custom exception.
    EXPECT_THROW(TableToolAccess(bare).find_pkg_name_by_cmd("x"), runtime::sql::OperationalError);
    const TableToolAccess missing((dir / "none.sqlite").string());
    // A missing file is detected on the first query, not at construction.
    try {
        missing.find_pkg_name_by_cmd("x");
        FAIL();
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "file " + (dir / "none.sqlite").string() + " not exists");
    }
}

}  // namespace
}  // namespace vorn::table_tool_access
