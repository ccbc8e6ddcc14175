/*
 * Tests three readers of the knowledge-base databases. TableLibKeyAccess maps a library soname to
 * its id and package while passing over i686 packages. TableLibDeltaAccess merges the difference
 * rows between two library ids, and TableApiAdviceAccess gives the advice text for a function of a
 * library. Each is checked on the sample databases, and the static helpers are checked on
 * hand-built rows. Soname lookups use the per-distribution database, while differences and advice
 * come from the source-target pair database.
 */
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_api_advice_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_lib_delta_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_lib_key_access.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn {
namespace {

namespace sql = runtime::sql;
using table_api_advice_access::TableApiAdviceAccess;
using table_lib_delta_access::MergedDiffRow;
using table_lib_delta_access::TableLibDeltaAccess;
using table_lib_key_access::LibraryPair;
using table_lib_key_access::TableLibKeyAccess;
using Null = std::monostate;

// Wraps C text as an SQL text value, so case tables can mix text with Null{}.
sql::Value t(const char* text) {
    return std::string(text);
}

TEST(TableLibKeyAccessTest, PassesOver32BitPackagesOnTheSampleKnowledgeBase) {
    const TableLibKeyAccess source(testkit::sample_pair_db(testkit::kSampleSource));
    EXPECT_EQ(source.find_real_so_id_and_pkg_name_by_so_name("libkb.so.1"),
              LibraryPair(12, "kblib-1.1-2.el7.noarch.rpm"));
    // A soname matches only whole; "libkb.so" misses and gives (-1, "").
    EXPECT_EQ(source.find_real_so_id_and_pkg_name_by_so_name("libkb.so"), LibraryPair(-1, ""));
    EXPECT_THROW(TableLibKeyAccess("/nonexistent").find_real_so_id_and_pkg_name_by_so_name("x"),
                 BaseCustomException);
}

TEST(TableLibKeyAccessTest, RemoveI686PackageTable) {
    const auto row = [](std::int64_t id, sql::Value name) { return sql::Row{id, std::move(name)}; };
    struct Case {
        std::vector<sql::Row> rows;
        LibraryPair expected;
    };
    // Rows are (id, package name), and the first row whose name does not end in lower-case
    // ".i686.rpm" wins. With no such row the result is (-1, ""). A name ending in ".x86_64.rpm"
    // after ".i686.rpm" is kept, upper-case "I686.RPM" is kept, and a NULL name is kept with an
    // empty name.
    const std::vector<Case> cases = {
        {{}, {-1, ""}},
        {{row(1, t("a.i686.rpm")), row(2, t("b.i686.rpm"))}, {-1, ""}},
        {{row(1, t("a.i686.rpm")), row(2, t("b.x86_64.rpm")), row(3, t("c.rpm"))},
         {2, "b.x86_64.rpm"}},
        {{row(4, t("a.i686.rpm.x86_64.rpm"))}, {4, "a.i686.rpm.x86_64.rpm"}},
        {{row(5, t("a.I686.RPM"))}, {5, "a.I686.RPM"}},
        {{row(6, Null{})}, {6, ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TableLibKeyAccess::_remove_i686_package(c.rows), c.expected);
    }
}

TEST(TableLibDeltaAccessTest, MergesTheSampleDifferences) {
    const TableLibDeltaAccess pair(
        testkit::sample_pair_db(testkit::kSampleSource + "-" + testkit::kSampleTarget));
    // Differences are read from so id 12 to so id 22; the reverse direction below has none.
    const auto merged = pair.find_diff_info_by_so_id(12, 22);
    ASSERT_EQ(merged.size(), 2u);
    // Two rows with this key merged. The first gives mode, file, function, source, target, target
    // again and change, and the second appends its target and change.
    EXPECT_EQ(merged[0], (MergedDiffRow{t("modified"), t("kb.h"), t("kb_open"),
                                        t("int kb_open(char*)"), t("int kb_open(const char*)"),
                                        t("int kb_open(const char*)"), t("parameter became const"),
                                        t("int kb_open(const char*, int)"), t("parameter added")}));
    // An empty target is not repeated, so this row has six values.
    EXPECT_EQ(merged[1], (MergedDiffRow{t("removed"), t("kb.h"), t("kb_close"),
                                        t("void kb_close(void)"), t(""), t("function removed")}));
    EXPECT_TRUE(pair.find_diff_info_by_so_id(22, 12).empty());
}

// A merged row starts with mode, file, function, source and target, with NULL read as an empty
// string. A non-empty target is repeated before the change, and an empty change is dropped, so (s,
// NULL, "") gives five values.
TEST(TableLibDeltaAccessTest, MergeTable) {
    const auto diff = [](sql::Value a, sql::Value b, sql::Value c, sql::Value d, sql::Value e,
                         sql::Value f) { return sql::Row{a, b, c, d, e, f}; };
    // One row with every value: seven elements, the target function twice.
    EXPECT_EQ(TableLibDeltaAccess::_merge_diff_info(
                  {diff(t("m"), t("f"), t("fn"), t("s"), t("tg"), t("c"))})[0]
                  .size(),
              7u);
    // Empty functions and a change; no target and no change gives five elements.
    EXPECT_EQ(TableLibDeltaAccess::_merge_diff_info(
                  {diff(t("m"), t("f"), t("fn"), Null{}, t(""), t("c"))})[0],
              (MergedDiffRow{t("m"), t("f"), t("fn"), t(""), t(""), t("c")}));
    EXPECT_EQ(TableLibDeltaAccess::_merge_diff_info(
                  {diff(t("m"), t("f"), t("fn"), t("s"), Null{}, t(""))})[0]
                  .size(),
              5u);
    // A hyphen can give two rows one key: they merge and keep the first row's names.
    const auto hyphen = TableLibDeltaAccess::_merge_diff_info(
        {diff(t("m"), t("a-b"), t("c"), t(""), t(""), t("x")),
         diff(t("m"), t("a"), t("b-c"), t(""), t(""), t("y"))});
    // Both rows key as "m", "a-b-c", so the second adds only its change "y" after the first row's
    // values.
    ASSERT_EQ(hyphen.size(), 1u);
    EXPECT_EQ(hyphen[0], (MergedDiffRow{t("m"), t("a-b"), t("c"), t(""), t(""), t("x"), t("y")}));
    // Keys keep the order of their first rows; missing names group together.
    const auto order = TableLibDeltaAccess::_merge_diff_info(
        {diff(t("k1"), Null{}, t("f"), t(""), t(""), t("1")),
         diff(t("k2"), t("x"), t("f"), t(""), t(""), t("2")),
         diff(t("k1"), Null{}, t("f"), t(""), t(""), t("3"))});
    ASSERT_EQ(order.size(), 2u);
    // Rows 1 and 3 share mode k1 and a NULL file, so their changes join in the first group and the
    // k2 row stays second.
    EXPECT_EQ(order[0], (MergedDiffRow{t("k1"), Null{}, t("f"), t(""), t(""), t("1"), t("3")}));
    EXPECT_TRUE(TableLibDeltaAccess::_merge_diff_info({}).empty());
}

TEST(TableApiAdviceAccessTest, AdviceOfTheFirstMatchingRow) {
    const TableApiAdviceAccess pair(
        testkit::sample_pair_db(testkit::kSampleSource + "-" + testkit::kSampleTarget));
    // Advice comes from the first row matching both the library id and the function.
    EXPECT_EQ(pair.get_api_advice(12, "kb_close"), "use kb_release instead");
    // kb_open has no advice row, so the result is an empty string.
    EXPECT_EQ(pair.get_api_advice(12, "kb_open"), "");
    // Advice is tied to the library id, so id 13 finds nothing for the same function.
    EXPECT_EQ(pair.get_api_advice(13, "kb_close"), "");
    // The per-distribution database has no api_advice table: the database error passes.
    const TableApiAdviceAccess wrong(testkit::sample_pair_db(testkit::kSampleSource));
    EXPECT_THROW(wrong.get_api_advice(12, "kb_close"), sql::OperationalError);
}

}  // namespace
}  // namespace vorn
