/*
 * Tests TableStoreLink, which opens a SQLite file and hands out sessions that run sql::Select
 * queries, and ReadSnapshot, which holds a read lock across nested scopes. Engines are cached by
 * path text: entry reuses the cached engine, close() drops it and is_cached() reports it, so the
 * fixture closes its database after each test. The tests cover entry failures on missing files and
 * errors that name the file. They also cover refused writes, bound operands, one row per key in
 * whole-row reads, sparse reads with unread columns left NULL, and which names has_table accepts.
 */
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_store_link {
namespace {

namespace sql = runtime::sql;

// id is the integer key column: whole rows with the same id count as one, and a sparse read must
// include it.
const sql::Table& names_table() {
    static const sql::Table table{"names", {{"id", sql::ColumnType::Integer, true}, {"name"}}};
    return table;
}

// Same key layout as names plus a note column, so a sparse read can leave the long note unread.
const sql::Table& wide_table() {
    static const sql::Table table{"wide",
                                  {{"id", sql::ColumnType::Integer, true}, {"name"}, {"note"}}};
    return table;
}

class TableStoreLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a fresh database; id 2 is stored twice so whole-row and column reads can
        // differ.
        db = (dir / "kb.sqlite").string();
        testkit::make_db(db,
                         "CREATE TABLE names (id INTEGER, name TEXT);"
                         "INSERT INTO names VALUES (1, 'a'), (2, 'b'), (2, 'b2');");
    }
    // Engines outlive links in the cache, so the engine for this test's path is dropped after each
    // test.
    void TearDown() override { TableStoreLink::close(db); }

    testkit::TempDir dir;
    std::string db;
};

TEST_F(TableStoreLinkTest, MissingFileFailsWithSystemErrorAndCachesNothing) {
    const std::string missing = (dir / "absent.sqlite").string();
    TableStoreLink link(missing);
    try {
        link.enter();
        FAIL() << "entry should fail";
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()), "file " + missing + " not exists");
    }
    // A failed entry caches no engine for the path.
    EXPECT_FALSE(TableStoreLink::is_cached(missing));
}

TEST_F(TableStoreLinkTest, OneEnginePerPathTextAndAFreshSessionPerScope) {
    Engine* first_engine = nullptr;
    {
        TableStoreLink link(db);
        first_engine = &link.enter().engine();
        // Three rows are stored, but the duplicate id 2 counts once among whole rows.
        EXPECT_EQ(link.enter().all(sql::Select(names_table())).size(), 2u);  // ids 1, 2
    }
    {
        TableStoreLink link(db);
        // A new link on the same path text gets the cached engine back.
        EXPECT_EQ(&link.enter().engine(), first_engine);
    }
    // A relative spelling of the same file is another cache entry.
    ASSERT_EQ(::chdir(dir.str().c_str()), 0);
    TableStoreLink relative("kb.sqlite");
    EXPECT_NE(&relative.enter().engine(), first_engine);
    relative.exit();
    // Closing the relative spelling leaves the engine cached under the absolute path.
    TableStoreLink::close("kb.sqlite");
    EXPECT_FALSE(TableStoreLink::is_cached("kb.sqlite"));
    EXPECT_TRUE(TableStoreLink::is_cached(db));
}

TEST_F(TableStoreLinkTest, DeletedFileFailsOnEntryWhileItsEngineStaysCached) {
    { TableStoreLink(db).enter(); }
    std::filesystem::remove(db);
    // The engine from the first scope is still cached, yet entry checks the file again and fails.
    EXPECT_THROW(TableStoreLink(db).enter(), BaseCustomException);
    EXPECT_TRUE(TableStoreLink::is_cached(db));
    TableStoreLink::close(db);
    TableStoreLink::close(db);  // a second close does nothing
    EXPECT_FALSE(TableStoreLink::is_cached(db));
}

TEST_F(TableStoreLinkTest, DirectoryOrNonDatabasePassesEntryAndFailsAtFirstQuery) {
    const std::string not_db = (dir / "notes.txt").string();
    // An empty file would open as an empty SQLite database, so the file is filled to make the
    // header check fail.
    testkit::write_file(not_db, std::string(2048, 'x'));
    try {
        TableStoreLink link(not_db);
        link.enter().all(sql::Select(names_table()));
        ADD_FAILURE() << "a text file was read as a database";
    } catch (const sql::DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), not_db + ": file is not a database");
    }
    TableStoreLink::close(not_db);
    // Both a directory and a text file pass entry; the error comes when a query or has_table reads
    // the file.
    for (const std::string& path : {dir.str(), not_db}) {
        TableStoreLink link(path);
        auto& session = link.enter();
        EXPECT_THROW(session.all(sql::Select(names_table())), sql::DatabaseError) << path;
        EXPECT_THROW(TableStoreLink::has_table(session.engine(), "names"), sql::DatabaseError);
        // The message names the file: a run opens many databases.
        try {
            session.all(sql::Select(names_table()));
        } catch (const sql::DatabaseError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(path + ": ")) << e.what();
        }
        link.exit();
        TableStoreLink::close(path);
    }
}

TEST_F(TableStoreLinkTest, HasTableAndErrorsInsideScopeLeaveTheEngineUsable) {
    TableStoreLink link(db);
    auto& session = link.enter();
    EXPECT_TRUE(TableStoreLink::has_table(session.engine(), "names"));
    EXPECT_FALSE(TableStoreLink::has_table(session.engine(), "provides"));
    static const sql::Table absent{"provides", {{"name"}}};
    // Selecting a table the file lacks raises OperationalError.
    EXPECT_THROW(session.all(sql::Select(absent)), sql::OperationalError);
    try {
        session.all(sql::Select(absent));
    } catch (const sql::OperationalError& e) {
        EXPECT_EQ(std::string(e.what()), db + ": no such table: provides");
    }
    // A declared column the file lacks fails; SQLite would otherwise read "name2" as text.
    static const sql::Table wider{"names", {{"id"}, {"name2"}}};
    EXPECT_THROW(session.all(sql::Select(wider)), sql::OperationalError);
    link.exit();
    // After the failed queries the cached engine still answers and counts all three stored rows.
    EXPECT_EQ(TableStoreLink(db).enter().count(sql::Select(names_table())), 3);
}

TEST_F(TableStoreLinkTest, ReadsOnlyAndBindsEveryOperand) {
    TableStoreLink link(db);
    auto& session = link.enter();
    // Writes through the raw connection fail with DatabaseError.
    EXPECT_THROW(session.engine().connection().rows("DELETE FROM names", {}), sql::DatabaseError);
    sql::Select injected(names_table());
    // The quoted text is bound as a value, so it matches no name instead of widening the WHERE
    // clause.
    injected.equal("name", std::string("a' OR '1'='1"));
    EXPECT_TRUE(session.all(injected).empty());
    // The generated SQL holds a "?" placeholder, and the flag adds LIMIT 1.
    EXPECT_EQ(sql::select_sql(injected, true),
              "SELECT \"id\", \"name\" FROM \"names\" WHERE \"name\" = ? LIMIT 1");
    // A column name like this one is refused with invalid_argument before any SQL is built.
    EXPECT_THROW(sql::Select(names_table()).equal("name; DROP TABLE names", 1),
                 std::invalid_argument);
    EXPECT_EQ(session.count(sql::Select(names_table())), 3);
}

TEST_F(TableStoreLinkTest, WholeRowsKeepOneRowPerKeyColumnsKeepEveryRow) {
    TableStoreLink link(db);
    auto& session = link.enter();
    // Two stored rows have id 2, but a whole-row read keeps only the first.
    const auto whole = session.all(sql::Select(names_table()).equal("id", 2));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(std::get<std::string>(whole[0][1]), "b");  // the first row of the identity
    // With only({"name"}) every matching row is kept, so both id-2 names come back.
    EXPECT_EQ(session.all(sql::Select(names_table()).only({"name"}).equal("id", 2)).size(), 2u);
    // count counts stored rows, so the duplicate id gives 2, not 1.
    EXPECT_EQ(session.count(sql::Select(names_table()).equal("id", 2)), 2);
    // one_or_none sees both stored id-2 rows and throws, even though a whole-row read gives one.
    EXPECT_THROW(session.one_or_none(sql::Select(names_table()).equal("id", 2)),
                 sql::MultipleResultsFound);
    EXPECT_FALSE(session.one_or_none(sql::Select(names_table()).equal("id", 9)).has_value());
}

// A sparse read gives table rows in which only the named columns were read: the unread
// ones hold NULL, and one row per identity is kept as for whole rows.
TEST_F(TableStoreLinkTest, SparseRowsReadOnlyTheirColumnsAndKeepOneRowPerKey) {
    const sql::Table& table = wide_table();
    const std::string wide = (dir / "wide.sqlite").string();
    // The note of row 1 is longer than any value a connection reads.
    testkit::make_db(wide,
                     "CREATE TABLE wide (id INTEGER, name TEXT, note TEXT);"
                     "INSERT INTO wide VALUES (1, 'a', substr(hex(zeroblob(4500000)), 1, " +
                         std::to_string(sql::kMaxValueBytes + 1) +
                         ")), (2, 'b', 'x'), (2, 'b2', 'y');");
    TableStoreLink link(wide);
    auto& session = link.enter();
    // A whole-row read must take row 1's oversized note, so it fails.
    EXPECT_THROW(session.all(sql::Select(table)), sql::DatabaseError);
    // Reading id and name skips the note; the rows keep table column order whatever order the
    // names are given in.
    const auto rows = session.all(sql::Select(table).reading({"name", "id"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (sql::Row{std::int64_t{1}, std::string("a"), std::monostate{}}));
    EXPECT_EQ(rows[1], (sql::Row{std::int64_t{2}, std::string("b"), std::monostate{}}));
    // Only id is read, so name and note are both NULL in the first id-2 row.
    EXPECT_EQ(session.first(sql::Select(table).reading({"id"}).equal("id", 2)),
              (sql::Row{std::int64_t{2}, std::monostate{}, std::monostate{}}));
    // Without the key column the rows would have no identity.
    EXPECT_THROW(sql::Select(table).reading({"name"}), std::invalid_argument);
    // What the read columns hold, counted without reading the others.
    const auto size = session.stored_size(sql::Select(table).reading({"id", "name"}));
    // All three stored rows are counted, copies included.
    EXPECT_EQ(size.rows, 3);
    EXPECT_EQ(size.value_bytes, 3u + 4u);  // "1", "2", "2"; "a", "b", "b2"
    // Only the note column of the two id-2 rows counts: "x" and "y", one byte each.
    EXPECT_EQ(session.stored_size(sql::Select(table).only({"note"}).equal("id", 2)).value_bytes,
              2u);
    link.exit();
    TableStoreLink::close(wide);
}

TEST_F(TableStoreLinkTest, WholeTableReadKeepsTheFirstRowOfEachKeyInStoredOrder) {
    const std::string mixed = (dir / "mixed.sqlite").string();
    testkit::make_db(mixed,
                     "CREATE TABLE names (id INTEGER, name TEXT);"
                     "INSERT INTO names VALUES (1, 'a'), (2, 'b'), (1, 'a2'), (3, 'c'),"
                     " (2, 'b2'), (NULL, 'n'), (4, 'd'), (NULL, 'n2');");
    TableStoreLink link(mixed);
    std::vector<std::string> kept;
    for (const auto& row : link.enter().all(sql::Select(names_table())))
        kept.push_back(std::get<std::string>(row[1]));
    // Later rows for ids 1 and 2 are dropped, and the two NULL ids share one identity, so only "n"
    // survives from them.
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "c", "n", "d"}));
    link.exit();
    TableStoreLink::close(mixed);
}

TEST_F(TableStoreLinkTest, HasTableFindsTablesInAnyCaseButNeitherViewsNorTheSchema) {
    // The test database now also holds a view over names.
    testkit::make_db(db, "CREATE VIEW named AS SELECT name FROM names;");
    TableStoreLink link(db);
    auto& engine = link.enter().engine();
    // Table names match in any case.
    EXPECT_TRUE(TableStoreLink::has_table(engine, "NAMES"));
    // A view does not count as a table.
    EXPECT_FALSE(TableStoreLink::has_table(engine, "named"));
    // The schema table is not reported as a table.
    EXPECT_FALSE(TableStoreLink::has_table(engine, "sqlite_master"));
    EXPECT_FALSE(TableStoreLink::has_table(engine, ""));
}

// Commits one row through a connection of its own; the SQLite result code.
int insert_name(const std::string& db, const std::string& name) {
    sqlite3* handle = nullptr;
    if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) return SQLITE_CANTOPEN;
    const std::string statement = "INSERT INTO names VALUES (9, '" + name + "')";
    const int rc = sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return rc;
}

TEST_F(TableStoreLinkTest, ReadSnapshotHoldsOneReadLockUntilItsOutermostScopeEnds) {
    {
        // The outer snapshot takes the read lock, and the inner snapshot on the same path must not
        // release it when its scope ends.
        const ReadSnapshot snapshot(db);
        { const ReadSnapshot inner(db); }
        TableStoreLink link(db);
        EXPECT_EQ(link.enter().count(sql::Select(names_table())), 3);
        // The inner scope left the outer lock in place: a writer cannot commit.
        EXPECT_EQ(insert_name(db, "late"), SQLITE_BUSY);
        // The blocked write left nothing, so the count is still 3.
        EXPECT_EQ(link.enter().count(sql::Select(names_table())), 3);
    }
    // Once the scope is left the file is free again and the next read sees the write.
    EXPECT_EQ(insert_name(db, "late"), SQLITE_OK);
    // The write committed after the snapshot ended, so a fresh read counts four rows.
    EXPECT_EQ(TableStoreLink(db).enter().count(sql::Select(names_table())), 4);
    // A snapshot of a missing file fails in its constructor.
    EXPECT_THROW(ReadSnapshot((dir / "absent.sqlite").string()), BaseCustomException);
}

}  // namespace
}  // namespace vorn::table_store_link
