/*
 * Tests TablePathindexPathentryAccess over the filelist table of a filelists database. It returns
 * the package keys whose directory matches a path and the file rows of a package key. In the
 * sample, a match may fall anywhere in the dirname, and upper case or "_" in place of "-" or "/"
 * still matches. Key lookups keep duplicate rows, whole-row lookups drop them, and rows that hold
 * only directories give no file rows.
 */
#include "vorn/migration_audit/database/db_base_operate/table_pathindex_pathentry_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_pathindex_pathentry_access {
namespace {

TEST(TablePathindexPathentryAccessTest, AnswersOnARealFilelistsDatabase) {
    const TablePathindexPathentryAccess access(testkit::sample_filelists(testkit::kSampleSource));
    // python3-kbmod (key 5): kbmod/, kbmod/sub/ and kbmodextra/ all contain "kbmod".
    EXPECT_EQ(access.find_pkg_key_by_dirname("site-packages/kbmod"),
              (std::vector<std::int64_t>{5, 5, 5}));
    // Upper case still matches, and only kbmod/sub/ fits the longer path.
    EXPECT_EQ(access.find_pkg_key_by_dirname("SITE-PACKAGES/KBMOD/sub").size(), 1u);
    // Underscores in place of the hyphen and the slash still find the one sub directory.
    EXPECT_EQ(access.find_pkg_key_by_dirname("site_packages/kbmod_sub").size(), 1u);
    EXPECT_TRUE(access.find_pkg_key_by_dirname("site-packages/nothing").empty());
    const auto rows = access.find_all_by_pkgkey(5);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].filenames(), "__init__.py");
    EXPECT_EQ(rows[0].filetypes(), "f");
    EXPECT_TRUE(access.find_all_by_pkgkey(999).empty());
}

TEST(TablePathindexPathentryAccessTest, DirectoryOnlyRowsAndCopies) {
    testkit::TempDir dir;
    const std::string db = (dir / "filelists.sqlite").string();
    testkit::make_db(db,
                     "CREATE TABLE filelist (pkgKey INTEGER, dirname TEXT, filenames TEXT,"
                     " filetypes TEXT);"
                     "INSERT INTO filelist VALUES (1, '/etc/x', 'a/b', 'dd');"
                     "INSERT INTO filelist VALUES (2, '/usr/bin', 'a', 'f');"
                     "INSERT INTO filelist VALUES (2, '/usr/bin', 'a', 'f');"
                     "INSERT INTO filelist VALUES (3, NULL, 'a', 'f');");
    const TablePathindexPathentryAccess access(db);
    // The row's filetypes are all "d", so it lists only directories and no file row comes back.
    EXPECT_TRUE(access.find_all_by_pkgkey(1).empty());
    // The two identical rows of key 2 come back as one.
    EXPECT_EQ(access.find_all_by_pkgkey(2).size(), 1u);
    // Key lookups keep copies, so key 2 appears once for each stored row.
    EXPECT_EQ(access.find_pkg_key_by_dirname("/usr/bin"), (std::vector<std::int64_t>{2, 2}));
    // An empty path matches every dirname except the NULL one of key 3.
    EXPECT_EQ(access.find_pkg_key_by_dirname(""), (std::vector<std::int64_t>{1, 2, 2}));
    EXPECT_THROW(TablePathindexPathentryAccess("/nonexistent").find_all_by_pkgkey(1),
                 BaseCustomException);
}

}  // namespace
}  // namespace vorn::table_pathindex_pathentry_access
