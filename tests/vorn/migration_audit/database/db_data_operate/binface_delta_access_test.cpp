/*
 * Checks BinfaceDeltaAccess::search_abi_diff_info, which takes a library name, a source and a
 * target database, and a pair database of differences. It returns a found flag and an info object
 * whose JSON form is [source package, target package, diff entries]. The tests run it against the
 * sample databases for a full match and for a name on one or neither side, then against a
 * hand-made pair database. They also fix the failures: a missing source database throws
 * BaseCustomException, and a pair database without so_diff throws DatabaseError.
 */
#include "vorn/migration_audit/database/db_data_operate/binface_delta_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::binface_delta_access {
namespace {

using runtime::Json;
using testkit::kSampleSource;
using testkit::kSampleTarget;

// The pair database is named by the two sample names joined with "-", the same kind of key
// testkit::sample_pair_db takes for one distribution.
const std::string kPair = testkit::kSampleSource + "-" + testkit::kSampleTarget;

TEST(BinfaceDeltaAccessTest, ComparesALibraryBetweenTheDistributions) {
    const auto [found, info] = BinfaceDeltaAccess::search_abi_diff_info(
        "libkb.so.1", testkit::sample_pair_db(kSampleSource),
        testkit::sample_pair_db(kSampleTarget), testkit::sample_pair_db(kPair));
    EXPECT_TRUE(found);
    // The modified row carries a second target signature with its own change text, so it is longer
    // than the removed row; in both rows the last element is the advice.
    EXPECT_EQ(info.to_json(), Json::parse(R"j([
        "kblib-1.1-2.el7.noarch.rpm", "kblib2-2.0-1.nv6.noarch.rpm", [
        ["modified", "kb.h", "kb_open", "int kb_open(char*)", "int kb_open(const char*)",
         "int kb_open(const char*)", "parameter became const", "int kb_open(const char*, int)", "parameter added", ""],
        ["removed", "kb.h", "kb_close", "void kb_close(void)", "", "function removed",
         "use kb_release instead"]]])j"));
}

TEST(BinfaceDeltaAccessTest, ListedOnOneOrNeitherSide) {
    const auto src = testkit::sample_pair_db(kSampleSource),
               dst = testkit::sample_pair_db(kSampleTarget), pair = testkit::sample_pair_db(kPair);
    const auto neither = BinfaceDeltaAccess::search_abi_diff_info("libnone.so", src, dst, pair);
    EXPECT_FALSE(neither.first);
    EXPECT_EQ(neither.second.to_json().dump(), R"(["","",[]])");
    // Listed only in the source: found is still true, but the target package is empty and no diff
    // entries come back.
    const auto source_only =
        BinfaceDeltaAccess::search_abi_diff_info("libkbsh.so.4", src, dst, pair);
    EXPECT_TRUE(source_only.first);
    EXPECT_EQ(source_only.second.to_json().dump(), R"(["kbshell-4.2.46-34.el7.noarch.rpm","",[]])");
    // Neither side found: the pair database is not opened.
    EXPECT_FALSE(
        BinfaceDeltaAccess::search_abi_diff_info("libnone.so", src, dst, "/nonexistent/p.sqlite")
            .first);
    // A source database that cannot be opened surfaces as BaseCustomException rather than a raw
    // database error.
    EXPECT_THROW(
        BinfaceDeltaAccess::search_abi_diff_info("libkb.so.1", "/nonexistent/s.sqlite", dst, pair),
        BaseCustomException);
}

TEST(BinfaceDeltaAccessTest, AMissingAdviceTableGivesEmptyAdviceAfterADebugLine) {
    testkit::TempDir dir;
    const std::string pair = (dir / "pair.sqlite").string();
    // Both rows use src_so_id 12 and target_so_id 22, which must match libkb.so.1 in the sample
    // databases for the two rows to be returned.
    testkit::make_db(
        pair,
        "CREATE TABLE so_diff (so_diff_id INTEGER PRIMARY KEY, src_so_id INTEGER, target_so_id "
        "INTEGER,"
        " change_type TEXT, file TEXT, function_name TEXT, src_function TEXT, target_function TEXT,"
        " change TEXT);"
        "INSERT INTO so_diff VALUES (1, 12, 22, 'removed', 'kb.h', 'f', 'void f()', '', 'gone');"
        "INSERT INTO so_diff VALUES (2, 12, 22, 'removed', 'kb.h', 'g', 'void g()', '', 'gone');");
    // The log is captured before the call so that the debug lines are counted: one per diff row,
    // not one per call.
    testkit::LogCapture log;
    const auto [found, info] = BinfaceDeltaAccess::search_abi_diff_info(
        "libkb.so.1", testkit::sample_pair_db(kSampleSource),
        testkit::sample_pair_db(kSampleTarget), pair);
    EXPECT_TRUE(found);
    ASSERT_EQ(info.diff_entries.size(), 2u);
    for (const auto& entry : info.diff_entries) EXPECT_EQ(runtime::sql::as_text(entry.back()), "");
    EXPECT_EQ(log.at(logger::Level::DEBUG).size(), 2u);

    // Without so_diff the call throws DatabaseError; only the advice table may be absent.
    testkit::make_db(dir / "nodiff.sqlite", "CREATE TABLE other (x);");
    EXPECT_THROW(BinfaceDeltaAccess::search_abi_diff_info(
                     "libkb.so.1", testkit::sample_pair_db(kSampleSource),
                     testkit::sample_pair_db(kSampleTarget), (dir / "nodiff.sqlite").string()),
                 runtime::sql::DatabaseError);
}

}  // namespace
}  // namespace vorn::binface_delta_access
