/*
 * Checks the row classes against the SQLite tables they model: each class's declaration must have
 * the expected table name, column count and key columns. Rows built from value lists, or read
 * through a TableStoreLink session, must print, compare and expose their fields as expected.
 * from_values takes a list of variant values in which std::monostate stands for SQL NULL, and
 * from_rows takes query results. Most tests build throwaway databases in a TempDir with
 * testkit::make_db, and one reads the sample repository's primary database.
 */
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/database/db_model/api_advice.hpp"
#include "vorn/migration_audit/database/db_model/command.hpp"
#include "vorn/migration_audit/database/db_model/core_bundles.hpp"
#include "vorn/migration_audit/database/db_model/core_offers.hpp"
#include "vorn/migration_audit/database/db_model/core_paths.hpp"
#include "vorn/migration_audit/database/db_model/origin_lib_delta.hpp"
#include "vorn/migration_audit/database/db_model/origin_lib_key.hpp"
#include "vorn/migration_audit/database/db_model/pathindex_pathentry.hpp"

namespace vorn::root_store_schema {
namespace {

using api_advice::ApiAdvice;
using core_bundles::CoreBundles;
using core_offers::CoreOffers;
using origin_lib_delta::SoDiff;
using origin_lib_key::SoId;
using pathindex_pathentry::PathindexPathentry;
using table_store_link::TableStoreLink;
using Null = std::monostate;

// Key names are gathered in key_positions() order, so each case's key list must follow that order;
// provides keys on all six of its columns, and files on three.
TEST(RowModelTest, DeclarationsMatchTheFileLayouts) {
    struct Case {
        const sql::Table& table;
        std::string name;
        std::size_t width;
        std::vector<std::string> key;
    };
    const std::vector<Case> cases = {
        {CoreBundles::declaration(), "packages", 26, {"pkgKey"}},
        {CoreOffers::declaration(),
         "provides",
         6,
         {"pkgKey", "name", "flags", "epoch", "version", "release"}},
        {PathindexPathentry::declaration(),
         "filelist",
         4,
         {"pkgKey", "dirname", "filenames", "filetypes"}},
        {SoId::declaration(), "so_id", 5, {"so_id"}},
        {SoDiff::declaration(), "so_diff", 9, {"so_diff_id"}},
        {ApiAdvice::declaration(), "api_advice", 4, {"suggestion_id"}},
        {db_model::command::Command::declaration(), "command", 3, {"command_id"}},
        {db_model::core_paths::CorePaths::declaration(), "files", 3, {"pkgKey", "name", "type"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.name, c.name);
        EXPECT_EQ(c.table.columns.size(), c.width) << c.name;
        std::vector<std::string> key;
        // key_positions() yields column indexes, which are turned into names through columns so
        // they can be compared with the expected list.
        for (auto position : c.table.key_positions()) key.push_back(c.table.columns[position].name);
        EXPECT_EQ(key, c.key) << c.name;
    }
    // Index 25 is the last of the 26 packages columns, which pins where checksum_type sits.
    EXPECT_EQ(CoreBundles::declaration().columns[25].name, "checksum_type");
    EXPECT_EQ(CoreBundles::tablename(), "packages");
}

TEST(RowModelTest, TextFormEscapesLikeAsciiJson) {
    auto row = CoreOffers::from_values({std::int64_t{7}, std::string("caf\u00e9 \U0001F600"),
                                        std::string("a\tb/c\x7f\"\\"), Null{}, Null{}, Null{}});
    const std::string expected =
        "{\"pkgKey\": 7, \"name\": \"caf\\u00e9 \\ud83d\\ude00\", \"flags\": "
        "\"a\\tb/c\\u007f\\\"\\\\\", \"epoch\": null, \"version\": null, \"release\": null}";
    EXPECT_EQ(row.to_string(), expected);
    EXPECT_EQ(row.to_string(), expected);  // printing changes nothing
    EXPECT_EQ(row.pkgKey(), 7);
    // version was given monostate, so its accessor returns an empty optional, not an empty string.
    EXPECT_FALSE(row.version().has_value());
}

TEST(RowModelTest, EqualityIsByClassAndValues) {
    const auto a = CoreOffers::from_values(
        {std::int64_t{1}, std::string("n"), Null{}, Null{}, Null{}, Null{}});
    auto b = CoreOffers::from_values(
        {std::int64_t{1}, std::string("n"), Null{}, Null{}, Null{}, Null{}});
    // Two rows built separately from identical value lists compare equal.
    EXPECT_TRUE(a == b);
    // set() replaces a value by column name; here NULL becomes the empty text.
    b.set("version", std::string());
    EXPECT_TRUE(a != b);  // no value differs from the empty text
    const auto paths =
        db_model::core_paths::CorePaths::from_values({std::int64_t{1}, std::string("n"), Null{}});
    const auto filelist =
        PathindexPathentry::from_values({std::int64_t{1}, std::string("n"), Null{}, Null{}});
    // The other rows start with the same values as a but belong to other row classes, so equality
    // fails with a on either side of the operator.
    EXPECT_FALSE(a == paths);
    EXPECT_FALSE(filelist == a);
}

// Equality depends only on row class and column values, so rows read through different links from
// different files can still compare equal.
TEST(RowModelTest, RowsReadFromTwoFilesCompareByValue) {
    testkit::TempDir dir;
    const std::string schema =
        "CREATE TABLE so_id (so_id INTEGER PRIMARY KEY, pkg_name TEXT, repo TEXT, so_name TEXT,"
        " real_so_id INTEGER);";
    testkit::make_db(dir / "a.sqlite",
                     schema + "INSERT INTO so_id VALUES (1,'p.rpm',NULL,'l.so',5);");
    testkit::make_db(dir / "b.sqlite", schema +
                                           "INSERT INTO so_id VALUES (1,'p.rpm',NULL,'l.so',5);"
                                           "INSERT INTO so_id VALUES (2,'p.rpm','x','l.so',5);");
    // Each read opens its own link, takes the first row whose so_id matches, and builds an SoId
    // from its values.
    const auto read = [](const std::filesystem::path& path, std::int64_t id) {
        TableStoreLink link(path.string());
        return SoId::from_values(*link.enter().first(SoId::query().equal("so_id", id)));
    };
    const SoId a = read(dir / "a.sqlite", 1);
    EXPECT_TRUE(a == read(dir / "b.sqlite", 1));
    // Row 2 differs from row 1 in so_id and repo, so the two rows are unequal even though they
    // come from one file.
    EXPECT_FALSE(read(dir / "b.sqlite", 2) == read(dir / "b.sqlite", 1));
    // The NULL repo reads back as an empty optional, and the INTEGER column real_so_id reads back
    // as a number.
    EXPECT_FALSE(a.repo().has_value());
    EXPECT_EQ(a.real_so_id(), 5);
}

// to_json on a row read from a real repository has all 26 keys; a NULL column such as
// location_base appears as JSON null rather than being left out.
TEST(RowModelTest, PackagesRowOfARealRepositoryHasAllColumns) {
    TableStoreLink link(testkit::sample_primary(testkit::kSampleSource));
    const auto rows = CoreBundles::from_rows(
        link.enter().all(CoreBundles::query().equal("name", std::string("kbshell"))));
    ASSERT_EQ(rows.size(), 1u);
    const auto json = rows[0].to_json();
    EXPECT_EQ(json.size(), 26u);
    EXPECT_TRUE(json["location_base"].is_null());
    EXPECT_EQ(rows[0].location_href(), "Packages/kbshell-4.2.46-34.el7.noarch.rpm");
    EXPECT_EQ(rows[0].epoch(), "0");
    // value_or(0) turns a missing size into a failed comparison instead of an access on an empty
    // optional.
    EXPECT_GT(rows[0].size_package().value_or(0), 0);
}

// The table lists pkgKey last, but to_string still prints it first, in the class's column order.
TEST(RowModelTest, IdenticalProvidesRowsReadOnceWholeButTwiceByColumnAndCount) {
    testkit::TempDir dir;
    const std::string db = (dir / "primary.sqlite").string();
    testkit::make_db(db,
                     "CREATE TABLE provides (name TEXT, flags TEXT, epoch TEXT, version TEXT,"
                     " release TEXT, pkgKey INTEGER);"
                     "INSERT INTO provides VALUES ('x', NULL, NULL, NULL, NULL, 1);"
                     "INSERT INTO provides VALUES ('x', NULL, NULL, NULL, NULL, 1);");
    TableStoreLink link(db);
    auto& session = link.enter();
    const auto query = CoreOffers::query().equal("name", std::string("x"));
    // Whole-row reads of the two identical rows give a single CoreOffers row.
    const auto whole = CoreOffers::from_rows(session.all(query));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].to_string(),
              "{\"pkgKey\": 1, \"name\": \"x\", \"flags\": null, \"epoch\": null, \"version\": "
              "null, \"release\": null}");
    // When the query is narrowed with only({"pkgKey"}), it returns both identical rows.
    EXPECT_EQ(
        session.all(CoreOffers::query().only({"pkgKey"}).equal("name", std::string("x"))).size(),
        2u);
    // count() also sees both rows, so it disagrees with the size of the whole-row result.
    EXPECT_EQ(session.count(query), 2);
}

}  // namespace
}  // namespace vorn::root_store_schema
