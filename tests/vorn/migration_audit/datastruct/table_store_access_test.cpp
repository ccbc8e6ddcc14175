/*
 * Tests for the static SQLite query helpers of SqliteDatabaseOp, run against a sample repository
 * from testkit and against small databases built in each test. Relation collectors return entries
 * carrying a name, an operator mapped from the stored flags word and a copy of the whole row.
 * Finders and package lookups return lists, optional rows, names or sizes. The tests also fix
 * which missing tables give empty results and which raise, how repeated rows are merged, and which
 * errors pass through from the SQL layer.
 */
#include "vorn/migration_audit/datastruct/table_store_access.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::table_store_access {
namespace {

namespace sql = runtime::sql;
using Op = SqliteDatabaseOp;

// Columns of a hand-made conflicts or obsoletes table; the requires table below adds a pre column
// to this shape.
const std::string kDependencyColumns =
    "(name TEXT, flags TEXT, epoch TEXT, version TEXT, release TEXT, pkgKey INTEGER)";

// Path of the sample target repository's primary database, the one the package keys listed above
// the next test refer to.
std::string target_primary() {
    return testkit::sample_primary(testkit::kSampleTarget);
}

// Names of rows in order, with "<null>" for a NULL name so the list can still be compared.
template <class Row>
std::vector<std::string> names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.name().value_or("<null>"));
    return out;
}

// kbdoc 1, kbfilesystem 2, kblang 3, kblib2 4, kbshell 5, python3-kbmod 6.
TEST(SqliteDatabaseOpTest, RelationCollectorsOnARealRepository) {
    // A plain require has an empty operator, and its row keeps pre as the stored text rather than
    // a boolean.
    const auto requires_of_shell = Op::collect_requires(5, target_primary());
    ASSERT_EQ(requires_of_shell.size(), 1u);
    EXPECT_EQ(requires_of_shell[0].name, "kbfilesystem");
    EXPECT_EQ(requires_of_shell[0].op, "");
    EXPECT_EQ(std::get<std::string>(requires_of_shell[0].row.pre()), "TRUE");
    // A rich dependency comes back as one name, parentheses included, with no flags.
    const auto rich = Op::collect_requires(4, target_primary());
    ASSERT_EQ(rich.size(), 1u);
    EXPECT_EQ(rich[0].name, "(kbshell >= 5 or kbfilesystem)");
    EXPECT_FALSE(rich[0].row.flags().has_value());
    const auto conflicts = Op::collect_conflict_by_key(5, target_primary());
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].op, "<");
    EXPECT_EQ(conflicts[0].row.flags(), "LT");  // the row keeps the stored word
    EXPECT_EQ(conflicts[0].row.epoch(), "0");
    EXPECT_EQ(Op::collect_recommends(5, target_primary())[0].name, "kbdoc");
    // An unknown package key gives an empty list, not an error.
    EXPECT_TRUE(Op::collect_requires(99, target_primary()).empty());
    std::vector<std::string> provided;
    for (const auto& entry : Op::collect_provides_by_key(5, target_primary())) {
        provided.push_back(entry.name);
        // Each provide entry's name equals the row's own name column.
        EXPECT_EQ(entry.row.name(), entry.name);
    }
    EXPECT_EQ(provided, (std::vector<std::string>{"/bin/sh", "kbshell", "kbshell(abi)"}));
}

TEST(SqliteDatabaseOpTest, NameMatchInThreeSteps) {
    // Provide names are stripped of surrounding whitespace and then matched whole, so a prefix
    // finds nothing.
    EXPECT_EQ(names(Op::search_all_provide_by_provide_name("  kbshell(abi)\t", target_primary())),
              (std::vector<std::string>{"kbshell(abi)"}));
    EXPECT_TRUE(Op::search_all_provide_by_provide_name("kbshell(ab", target_primary()).empty());
    // bin/kbsh is looked up as bin/kbsh, then kbsh, then /usr/bin/kbsh.
    const auto by_file = Op::search_all_provide_by_file_name("bin/kbsh", target_primary());
    EXPECT_EQ(names(by_file), (std::vector<std::string>{"/bin/sh", "kbshell", "kbshell(abi)"}));
    // An absolute path is never looked up below /usr.
    EXPECT_TRUE(Op::search_all_provide_by_file_name("/bin/kbsh", target_primary()).empty());
    // A blank or empty name returns an empty list before the database is opened, so even a missing
    // file gives no error; a real name on a missing file throws.
    EXPECT_TRUE(Op::search_all_provide_by_file_name(" \n", "/nonexistent").empty());
    EXPECT_TRUE(Op::search_all_provide_by_provide_name("", "/nonexistent").empty());
    EXPECT_THROW(Op::search_all_provide_by_provide_name("x", "/nonexistent"), BaseCustomException);
}

TEST(SqliteDatabaseOpTest, PackageLookupsOnARealRepository) {
    const std::string file = "kbshell-5.1-2.nv6.noarch.rpm";
    // Lookup by package file name matches the whole file name, so dropping its first character or
    // changing its case finds nothing.
    const auto found = Op::search_package_by_pkg_name(file, target_primary());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pkgKey(), 5);
    EXPECT_FALSE(Op::search_package_by_pkg_name(file.substr(1), target_primary()).has_value());
    EXPECT_FALSE(Op::search_package_by_pkg_name("KBshell-5.1-2.nv6.noarch.rpm", target_primary()));
    EXPECT_EQ(Op::search_software_info_by_pkg_key(5, target_primary())->epoch(), "1");
    EXPECT_FALSE(Op::search_software_info_by_pkg_key(99, target_primary()).has_value());
    // The software name is the package file name, and an unknown key gives an empty string rather
    // than an error.
    EXPECT_EQ(Op::search_software_name_by_pkg_key(5, target_primary()), file);
    EXPECT_EQ(Op::search_software_name_by_pkg_key(99, target_primary()), "");
    EXPECT_EQ(Op::search_software_shortname_by_pkg_key(5, target_primary()), "kbshell");
    EXPECT_EQ(Op::search_all_packages_by_name("kbshell", target_primary()).size(), 1u);
    EXPECT_TRUE(Op::search_all_packages_by_name("kbshel", target_primary()).empty());
    EXPECT_TRUE(Op::collect_packages_by_key(99, target_primary()).empty());
    // The size is size_package divided by 1024; a path that includes the Packages/ directory does
    // not match.
    const auto size = Op::find_pkg_size_by_location_href(target_primary(), file);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, static_cast<double>(*found->size_package()) / 1024.0);
    EXPECT_FALSE(Op::find_pkg_size_by_location_href(target_primary(), "Packages/" + file));
    const auto pair_src = testkit::sample_pair_db(testkit::kSampleSource);
    // In the pair database the command-table lookup takes the bare package name; adding .rpm finds
    // nothing.
    EXPECT_TRUE(Op::search_package_by_name_from_command_table("kbpython", pair_src));
    EXPECT_FALSE(Op::search_package_by_name_from_command_table("kbpython.rpm", pair_src));
}

TEST(SqliteDatabaseOpTest, FileObsoletesAndSupplementsOnARealRepository) {
    // Core paths of kbshell, in the order the helper returns them.
    EXPECT_EQ(Op::collect_core_paths(5, target_primary()),
              (std::vector<std::string>{"/etc/kbshell", "/usr/bin/kbsh", "/usr/bin/kbshell"}));
    EXPECT_EQ(Op::collect_file_list_by_key(6, testkit::sample_filelists(testkit::kSampleTarget)),
              (std::vector<std::string>{"/usr/lib/python3.9/site-packages/kbmod/__init__.py"}));
    // Obsoletes rows come back with the flags word replaced by its operator, unlike relation
    // entries, whose row keeps the stored word.
    const auto obsoletes = Op::search_all_by_name_from_obsoletes("kblib", target_primary());
    ASSERT_EQ(obsoletes.size(), 1u);
    EXPECT_EQ(obsoletes[0].flags(), "<");
    EXPECT_EQ(obsoletes[0].pkgKey(), 4);
    // The kblib-devel obsoletes row comes back with an empty flags text.
    EXPECT_EQ(Op::search_all_by_name_from_obsoletes("kblib-devel", target_primary())[0].flags(),
              "");
    // Supplements are collected across every package, with rich expressions kept whole and flags
    // empty.
    const auto supplements = Op::collect_all_supplements(target_primary());
    EXPECT_EQ(names(supplements),
              (std::vector<std::string>{"(kblib2 and (kbshell or kbdoc))", "kbfilesystem"}));
    EXPECT_EQ(supplements[0].flags(), "");
}

TEST(SqliteDatabaseOpTest, FilterFileTable) {
    using Null = std::monostate;
    // Builds a file-list row from pkgKey, a directory, slash-joined names and one type letter per
    // name.
    const auto row = [](sql::Value dir, sql::Value names, sql::Value types) {
        return FilelistFilelist::from_values({std::int64_t{1}, dir, names, types});
    };
    const auto s = [](const char* text) { return sql::Value(std::string(text)); };
    // Each name pairs with the type letter at its position and is kept only when that letter is
    // 'f', so "a/b/c" with "fdf" keeps a and c. A name without a letter is dropped, a spare letter
    // is ignored, and 'F' does not count. A "/" directory with "etc" gives /etc. An empty or NULL
    // directory gives the bare name. An empty name, such as the middle of "b//c", gives the
    // directory with a trailing slash.
    const std::vector<std::pair<std::vector<FilelistFilelist>, std::vector<std::string>>> cases = {
        {{row(s("/usr/bin"), s("a/b/c"), s("fdf"))}, {"/usr/bin/a", "/usr/bin/c"}},
        {{row(s("/usr/bin"), s("a/b"), s("f"))}, {"/usr/bin/a"}},
        {{row(s("/usr/bin"), s("a"), s("ff"))}, {"/usr/bin/a"}},
        {{row(s("/"), s("etc"), s("f"))}, {"/etc"}},
        {{row(s(""), s("x"), s("f"))}, {"x"}},
        {{row(s("/usr/bin"), s(""), s("f"))}, {"/usr/bin/"}},
        {{row(s("/d"), s("a"), s("F"))}, {}},
        {{row(s("/d"), s("a"), s("f")), row(s("/e"), s("b//c"), s("fff"))},
         {"/d/a", "/e/b", "/e/", "/e/c"}},
        {{row(Null{}, s("a"), s("f"))}, {"a"}},
    };
    // Rows are filtered in order, and their paths are concatenated into one list.
    for (const auto& [rows, expected] : cases) EXPECT_EQ(Op::_filter_file(rows), expected);
}

// Each test gets a fresh temporary directory and a database path inside it for make_db to fill.
class HandMadeDatabaseTest : public ::testing::Test {
  protected:
    testkit::TempDir dir;
    std::string db = (dir / "primary.sqlite").string();
};

TEST_F(HandMadeDatabaseTest, MissingOptionalTablesGiveEmptyListsOthersFail) {
    // A database that has none of the tables the helpers query.
    testkit::make_db(db, "CREATE TABLE unrelated (a INTEGER);");
    // Requires, recommends, conflicts, core paths and supplements read a missing table as empty.
    EXPECT_TRUE(Op::collect_requires(1, db).empty());
    EXPECT_TRUE(Op::collect_recommends(1, db).empty());
    EXPECT_TRUE(Op::collect_conflict_by_key(1, db).empty());
    EXPECT_TRUE(Op::collect_core_paths(1, db).empty());
    EXPECT_TRUE(Op::collect_all_supplements(db).empty());
    // Provides, obsoletes, the file-name finder and the file list let the SQL error through
    // instead.
    EXPECT_THROW(Op::collect_provides_by_key(1, db), sql::OperationalError);
    EXPECT_THROW(Op::search_all_by_name_from_obsoletes("x", db), sql::OperationalError);
    EXPECT_THROW(Op::search_all_provide_by_file_name("/x", db), sql::OperationalError);
    EXPECT_THROW(Op::collect_file_list_by_key(1, db), sql::OperationalError);
    // A database file that does not exist raises the tool's own exception, for each of these
    // queries.
    for (const auto& missing : {std::string("/nonexistent/primary.sqlite")}) {
        EXPECT_THROW(Op::collect_requires(1, missing), BaseCustomException);
        EXPECT_THROW(Op::collect_all_supplements(missing), BaseCustomException);
        EXPECT_THROW(Op::find_pkg_size_by_location_href(missing, "x.rpm"), BaseCustomException);
    }
}

// The whole tables the audit keeps in memory stand for the finders that query them, which
// fail on a database without the table: a broken database must not read as one in which
// nothing provides anything.
TEST_F(HandMadeDatabaseTest, WholeTablesOfABrokenDatabaseNameTheFileAndTheTable) {
    testkit::make_db(db, "CREATE TABLE unrelated (a INTEGER);");
    const std::vector<std::pair<std::string, std::function<void()>>> readers = {
        {"packages", [&] { Op::collect_all_packages(db); }},
        {"provides", [&] { Op::collect_all_provides(db); }},
        {"files", [&] { Op::collect_all_core_paths(db); }},
        {"obsoletes", [&] { Op::collect_all_obsoletes(db); }},
    };
    // Each reader must throw. If one returns, ADD_FAILURE reports its table by name and the loop
    // goes on to the rest.
    for (const auto& [table, read] : readers) {
        try {
            read();
            ADD_FAILURE() << table << " read as empty";
        } catch (const BaseCustomException& error) {
            // The message names both the database path and the missing table.
            EXPECT_EQ(std::string(error.what()),
                      "destination database " + db + " has no \"" + table + "\" table");
        }
    }
}

TEST_F(HandMadeDatabaseTest, IdentityFlagsAndCopies) {
    // Three conflicts rows, two of them identical; two identical obsoletes rows plus one with an
    // unknown flag; and two identical files rows.
    testkit::make_db(db, "CREATE TABLE conflicts " + kDependencyColumns + ";" +
                             "CREATE TABLE obsoletes " + kDependencyColumns + ";" +
                             "CREATE TABLE files (name TEXT, type TEXT, pkgKey INTEGER);"
                             "INSERT INTO conflicts VALUES ('c', 'ge', '0', '1', NULL, 1);"
                             "INSERT INTO conflicts VALUES ('c', 'ge', '0', '1', NULL, 1);"
                             "INSERT INTO conflicts VALUES ('c', 'ge', '1', '1', NULL, 1);"
                             "INSERT INTO obsoletes VALUES ('o', 'LT', '0', '1', NULL, 1);"
                             "INSERT INTO obsoletes VALUES ('o', 'LT', '0', '1', NULL, 1);"
                             "INSERT INTO obsoletes VALUES ('o', 'XX', '0', '2', NULL, 2);"
                             "INSERT INTO files VALUES ('/p', 'file', 1), ('/p', 'file', 1);");
    // Identical relation rows merge into one entry, while rows that differ in any column, here
    // epoch, stay apart.
    const auto conflicts = Op::collect_conflict_by_key(1, db);
    ASSERT_EQ(conflicts.size(), 2u);  // two rows differ in epoch, two are identical
    EXPECT_EQ(conflicts[0].op, "");   // a lower-case word is not in the map
    auto obsoletes = Op::search_all_by_name_from_obsoletes("o", db);
    ASSERT_EQ(obsoletes.size(), 2u);
    // LT maps to "<" and an unknown word such as XX to an empty flags text, and the two identical
    // LT rows merged into one.
    EXPECT_EQ(obsoletes[0].flags(), "<");
    EXPECT_EQ(obsoletes[1].flags(), "");
    // Rows are copies, so changing one leaves what the next query returns untouched.
    obsoletes[0].set("flags", std::string("changed"));
    EXPECT_EQ(Op::search_all_by_name_from_obsoletes("o", db)[0].flags(), "<");
    // Names are matched case-sensitively.
    EXPECT_TRUE(Op::search_all_by_name_from_obsoletes("O", db).empty());
    // Core paths keep repeated rows, unlike the relation collectors.
    EXPECT_EQ(Op::collect_core_paths(1, db), (std::vector<std::string>{"/p", "/p"}));
}

TEST_F(HandMadeDatabaseTest, RequiresRowsDifferingOnlyInPreAreTwoRows) {
    // The pre column declares a FALSE default, but these rows store text in it.
    testkit::make_db(db,
                     "CREATE TABLE requires (name TEXT, flags TEXT, epoch TEXT, version TEXT,"
                     " release TEXT, pkgKey INTEGER, pre BOOLEAN DEFAULT FALSE);"
                     "INSERT INTO requires VALUES ('r', NULL, NULL, NULL, NULL, 1, 'TRUE');"
                     "INSERT INTO requires VALUES ('r', NULL, NULL, NULL, NULL, 1, 'FALSE');"
                     "INSERT INTO requires VALUES ('r', NULL, NULL, NULL, NULL, 1, 'FALSE');");
    // The two FALSE rows merge, the TRUE row stays apart, and the entries keep the order of the
    // first rows.
    const auto entries = Op::collect_requires(1, db);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].row.pre(), sql::Value(std::string("TRUE")));
    EXPECT_EQ(entries[1].row.pre(), sql::Value(std::string("FALSE")));
}

TEST_F(HandMadeDatabaseTest, PackageFileNamesAndLocations) {
    // A packages table with only four of the declared columns. Two of its rows share a file name
    // in different directories, and two share one location.
    testkit::make_db(
        db,
        "CREATE TABLE packages (pkgKey INTEGER PRIMARY KEY, name TEXT, location_href TEXT,"
        " size_package INTEGER);"
        "INSERT INTO packages VALUES (1, 'axb', 'Packages/axb-1.rpm', 512);"
        "INSERT INTO packages VALUES (2, 'a_b', 'Packages/sub/a_b-1.rpm', 1024);"
        "INSERT INTO packages VALUES (3, 'a_b', 'Other/a_b-1.rpm', 2048);"
        "INSERT INTO packages VALUES (4, 'dup', 'Packages/dup.rpm', 1);"
        "INSERT INTO packages VALUES (5, 'dup', 'Packages/dup.rpm', 2);"
        "INSERT INTO packages VALUES (6, 'nosize', 'Packages/nosize.rpm', NULL);"
        "INSERT INTO packages VALUES (7, 'lettered', 'Packages/l/lettered-1.rpm', 3072);"
        "INSERT INTO packages VALUES (8, 'flat', 'flat-1.rpm', 4096);");
    // packages has only some columns: whole rows need every declared column.
    EXPECT_THROW(Op::search_package_by_pkg_name("a_b-1.rpm", db), sql::OperationalError);
    // Whole-row lookups fail on the missing columns even when no row would match.
    EXPECT_THROW(Op::search_package_by_pkg_name("none.rpm", db), sql::OperationalError);
    // 512 / 1024 = 0.5 KiB.
    EXPECT_EQ(Op::find_pkg_size_by_location_href(db, "axb-1.rpm"), 0.5);
    // A downloaded file is known by its name, wherever the repository keeps it.
    EXPECT_EQ(Op::find_pkg_size_by_location_href(db, "lettered-1.rpm"), 3.0);
    // A location with no directory matches by its file name too: 4096 / 1024 = 4.0.
    EXPECT_EQ(Op::find_pkg_size_by_location_href(db, "flat-1.rpm"), 4.0);
    // The argument is matched as a file name only, so one that carries its directory finds
    // nothing.
    EXPECT_FALSE(Op::find_pkg_size_by_location_href(db, "Packages/axb-1.rpm").has_value());
    // A file name that matches two rows, whether in different directories or at the same location,
    // raises rather than picking one.
    EXPECT_THROW(Op::find_pkg_size_by_location_href(db, "a_b-1.rpm"), sql::MultipleResultsFound);
    EXPECT_THROW(Op::find_pkg_size_by_location_href(db, "dup.rpm"), sql::MultipleResultsFound);
    // A NULL size raises TypeError instead of giving no value.
    EXPECT_THROW(Op::find_pkg_size_by_location_href(db, "nosize.rpm"), runtime::TypeError);
    // The software name is the file part of location_href, not the name column.
    EXPECT_EQ(Op::search_software_name_by_pkg_key(2, db), "a_b-1.rpm");
}

// Every column of a repository's packages table, as its CREATE TABLE lists them.
std::string package_table_columns() {
    std::string columns;
    // Columns follow the declaration's order; pkgKey is declared INTEGER PRIMARY KEY and every
    // other column is left untyped.
    for (const auto& column : CoreBundles::declaration().columns) {
        columns += (columns.empty() ? "" : ", ") + column.name +
                   (column.name == "pkgKey" ? " INTEGER PRIMARY KEY" : "");
    }
    return columns;
}

TEST_F(HandMadeDatabaseTest, FirstPackageWithExactlyThatFileName) {
    const std::string columns = package_table_columns();
    testkit::make_db(db,
                     "CREATE TABLE packages (" + columns +
                         ");"
                         "INSERT INTO packages (pkgKey, name, location_href) VALUES"
                         " (1, 'axb', 'Packages/axb-1.rpm'), (2, 'a_b', 'Packages/sub/a_b-1.rpm'),"
                         " (3, 'a_b', 'Other/a_b-1.rpm');");
    // With every column present, a file name found in two rows gives the first of them, key 2,
    // whereas the size lookup above raised.
    EXPECT_EQ(Op::search_package_by_pkg_name("a_b-1.rpm", db)->pkgKey(), 2);
    EXPECT_EQ(Op::search_package_by_pkg_name("axb-1.rpm", db)->pkgKey(), 1);
    // "b-1.rpm" is only the tail of "a_b-1.rpm" and does not match.
    EXPECT_FALSE(Op::search_package_by_pkg_name("b-1.rpm", db).has_value());
}

// A package's column map: every column but the key, in the order of the packages table,
// each as the row holds it, null where it holds NULL.
TEST_F(HandMadeDatabaseTest, ColumnMapHoldsEveryColumnButTheKey) {
    // The keys the column map should have, in packages-table order without pkgKey.
    const std::vector<std::string> every_column = runtime::split(
        "pkgId name arch version epoch release summary description url time_file time_build"
        " rpm_license rpm_vendor rpm_group rpm_buildhost rpm_sourcerpm rpm_header_start"
        " rpm_header_end rpm_packager size_package size_installed size_archive location_href"
        " location_base checksum_type");
    // 7.5 MiB, not far below the longest value a connection reads.
    const std::string long_text(15 << 19, 'd');
    // hex(zeroblob(n)) gives 2n '0' characters and replace turns each into 'd', so n = size / 2
    // rebuilds long_text exactly in SQL: 7864320 / 2 = 3932160 zero bytes give 7864320 'd's.
    testkit::make_db(db, "CREATE TABLE packages (" + package_table_columns() +
                             ");"
                             "INSERT INTO packages (pkgKey, name, description, time_file,"
                             " location_href, location_base) VALUES (1, 'based', 'short',"
                             " 1700000000, 'Packages/based-1.rpm', 'http://mirror.example/');"
                             "INSERT INTO packages (pkgKey, name, description) VALUES (2, 'long',"
                             " replace(hex(zeroblob(" +
                             std::to_string(long_text.size() / 2) +
                             ")), '0', 'd'));"
                             "INSERT INTO packages (pkgKey) VALUES (3);");
    // Key 3 has only its key set, so every other column is expected to be null.
    runtime::Json all_null = runtime::Json::object();
    for (const auto& column : every_column) all_null[column] = nullptr;
    struct Case {
        std::string what;
        std::string db_path;
        std::int64_t key;
        runtime::Json expected;  // the entries to compare
    };
    const std::vector<Case> cases = {
        {"a package of a real repository",
         target_primary(),
         5,
         {{"name", "kbshell"},
          {"version", "5.1"},
          {"epoch", "1"},
          {"release", "2.nv6"},
          {"summary", "sample package kbshell"},
          {"description", "Sample package kbshell for the knowledge-base tests."},
          {"url", nullptr},
          {"rpm_vendor", ""},
          {"rpm_sourcerpm", "kbshell-5.1-2.nv6.src.rpm"},
          {"location_href", "Packages/kbshell-5.1-2.nv6.noarch.rpm"},
          {"location_base", nullptr},
          {"checksum_type", "sha256"}}},
        {"a package with a base location",
         db,
         1,
         {{"name", "based"},
          {"description", "short"},
          {"time_file", 1700000000},
          {"location_base", "http://mirror.example/"},
          {"size_package", nullptr}}},
        {"a long description comes whole", db, 2, {{"description", long_text}}},
        {"a row of nothing but its key", db, 3, all_null},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto columns = Op::collect_packages_by_key(c.key, c.db_path);
        std::vector<std::string> keys;
        // The keys are gathered in the order the map yields them, so both the set and the order
        // are checked.
        for (const auto& [key, value] : columns.items()) keys.push_back(key);
        EXPECT_EQ(keys, every_column);
        // value with a default makes an absent key show up as "(absent)" and fail the comparison
        // instead of throwing.
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(columns.value(key, runtime::Json("(absent)")), value) << key;
    }
}

// No package lookup but the column map reads a column that nothing uses: a description
// longer than any value a connection reads stops none of them, and no row holds it.
TEST_F(HandMadeDatabaseTest, PackageLookupsReadNoDescription) {
    // The description is cut from the hex text of 4500000 zero bytes, 9000000 characters long,
    // down to one character more than kMaxValueBytes.
    testkit::make_db(db, "CREATE TABLE packages (" + package_table_columns() +
                             ");"
                             "INSERT INTO packages (pkgKey, name, arch, location_href,"
                             " description) VALUES (1, 'big', 'noarch', 'Packages/big-1.rpm',"
                             " substr(hex(zeroblob(4500000)), 1, " +
                             std::to_string(sql::kMaxValueBytes + 1) + "));");
    // collect_all_packages reads the row without its description, so the row holds none.
    const auto all = Op::collect_all_packages(db);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name(), "big");
    EXPECT_FALSE(all[0].description().has_value());
    // The other package lookups succeed as well, since none of them reads the description.
    EXPECT_EQ(Op::search_package_by_pkg_name("big-1.rpm", db)->arch(), "noarch");
    EXPECT_EQ(Op::search_software_info_by_pkg_key(1, db)->name(), "big");
    EXPECT_EQ(Op::search_all_packages_by_name("big", db).size(), 1u);
    // The column map reads the whole row: the database refuses the value.
    EXPECT_THROW(Op::collect_packages_by_key(1, db), sql::OperationalError);
}

}  // namespace
}  // namespace vorn::table_store_access
