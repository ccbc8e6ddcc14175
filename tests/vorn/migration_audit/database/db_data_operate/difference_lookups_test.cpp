// The difference lookups of the data operations against the sample knowledge base:
// shared-library differences, jar packages of a distribution, JDK and Java library
// differences.
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_data_operate/binface_delta_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/binpkg_jvmarc_bundle_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/javakit_delta_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/jvm_delta_record_access.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn {
namespace {

using binface_delta_access::BinfaceDeltaAccess;
using binpkg_jvmarc_bundle_record_access::RpmJarPackageDataOp;
using javakit_delta_record_access::JdkDiffDataOp;
using javakit_delta_record_access::JdkInterface;
using jvm_delta_record_access::JavaDiffDataOp;
using runtime::Json;
using testkit::kSampleSource;
using testkit::kSampleTarget;

// Pair key, used both for the pair database and for the pair's folder in the sample knowledge
// base.
const std::string kPair = kSampleSource + "-" + kSampleTarget;

// One distribution's JSON file in the sample knowledge base.
std::string sample_json(const std::string& os) {
    return (testkit::sample_kb() / os / (os + ".json")).string();
}
// The JDK differences for the pair sit in a "jdk" folder of the pair's directory, apart from the
// pair JSON.
std::string jdk_json() {
    return (testkit::sample_kb() / kPair / "jdk" / "jdk_api_data.json").string();
}

TEST(BinfaceDeltaAccessTest, ComparesALibraryBetweenTheDistributions) {
    // libkb.so.1 is listed on both sides, so the result names both package files and carries each
    // so_diff row for that pair of libraries.
    const auto [found, info] = BinfaceDeltaAccess::search_abi_diff_info(
        "libkb.so.1", testkit::sample_pair_db(kSampleSource),
        testkit::sample_pair_db(kSampleTarget), testkit::sample_pair_db(kPair));
    EXPECT_TRUE(found);
    // The modified row holds two target signatures with their change texts and is longer than the
    // removed row; in both, the last element is the advice.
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
    // found is false only when neither the source nor the target database lists the library.
    const auto neither = BinfaceDeltaAccess::search_abi_diff_info("libnone.so", src, dst, pair);
    EXPECT_FALSE(neither.first);
    EXPECT_EQ(neither.second.to_json().dump(), R"(["","",[]])");
    // Listed only in the source: found is true, the target package is empty and there is nothing
    // to compare.
    const auto source_only =
        BinfaceDeltaAccess::search_abi_diff_info("libkbsh.so.4", src, dst, pair);
    EXPECT_TRUE(source_only.first);
    EXPECT_EQ(source_only.second.to_json().dump(), R"(["kbshell-4.2.46-34.el7.noarch.rpm","",[]])");
    // Neither side found: the pair database is not opened.
    EXPECT_FALSE(
        BinfaceDeltaAccess::search_abi_diff_info("libnone.so", src, dst, "/nonexistent/p.sqlite")
            .first);
    // A source database that cannot be opened surfaces as BaseCustomException.
    EXPECT_THROW(
        BinfaceDeltaAccess::search_abi_diff_info("libkb.so.1", "/nonexistent/s.sqlite", dst, pair),
        BaseCustomException);
}

TEST(BinfaceDeltaAccessTest, AMissingAdviceTableGivesEmptyAdviceAfterADebugLine) {
    testkit::TempDir dir;
    const std::string pair = (dir / "pair.sqlite").string();
    // This pair database has so_diff but no advice table. Its rows use src_so_id 12 and
    // target_so_id 22, which must match libkb.so.1 in the sample databases.
    testkit::make_db(
        pair,
        "CREATE TABLE so_diff (so_diff_id INTEGER PRIMARY KEY, src_so_id INTEGER, target_so_id "
        "INTEGER,"
        " change_type TEXT, file TEXT, function_name TEXT, src_function TEXT, target_function TEXT,"
        " change TEXT);"
        "INSERT INTO so_diff VALUES (1, 12, 22, 'removed', 'kb.h', 'f', 'void f()', '', 'gone');"
        "INSERT INTO so_diff VALUES (2, 12, 22, 'removed', 'kb.h', 'g', 'void g()', '', 'gone');");
    // The log is captured before the call so that the per-row debug lines are counted.
    testkit::LogCapture log;
    const auto [found, info] = BinfaceDeltaAccess::search_abi_diff_info(
        "libkb.so.1", testkit::sample_pair_db(kSampleSource),
        testkit::sample_pair_db(kSampleTarget), pair);
    EXPECT_TRUE(found);
    ASSERT_EQ(info.diff_entries.size(), 2u);
    // With no advice table, the last element of each entry is empty text.
    for (const auto& entry : info.diff_entries) EXPECT_EQ(runtime::sql::as_text(entry.back()), "");
    EXPECT_EQ(log.at(logger::Level::DEBUG).size(), 2u);

    // A pair database without so_diff throws DatabaseError: the diff table is required, while the
    // advice table is optional.
    testkit::make_db(dir / "nodiff.sqlite", "CREATE TABLE other (x);");
    EXPECT_THROW(BinfaceDeltaAccess::search_abi_diff_info(
                     "libkb.so.1", testkit::sample_pair_db(kSampleSource),
                     testkit::sample_pair_db(kSampleTarget), (dir / "nodiff.sqlite").string()),
                 runtime::sql::DatabaseError);
}

TEST(RpmJarPackageDataOpTest, BuildsOneTriePerPackageOnce) {
    // The JSON section is named by a fixed prefix followed by the sample architecture.
    const auto key = "rpmJarInterface/" + testkit::kSampleArch;
    const auto& entries =
        RpmJarPackageDataOp::get_all_jar_package_data(sample_json(kSampleSource), key);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].rpm_name, "tomcatkb-7.0-1.el7.noarch.rpm");
    EXPECT_EQ(entries[2].rpm_name, "kbempty-1.0-1.el7.noarch.rpm");
    for (const std::string name :
         {"org.apache.catalina", "org.apache.catalina.core", "javax.servlet"}) {
        EXPECT_TRUE(entries[0].package_trie.search(name)) << name;
    }
    // The trie holds whole names only, neither prefixes nor longer names.
    for (const std::string name : {"org", "org.apache", "org.apache.catalina.core.x", "org.kb"}) {
        EXPECT_FALSE(entries[0].package_trie.search(name)) << name;
    }
    EXPECT_FALSE(entries[2].package_trie.search("org.kb"));
    // The second call with the same file and key returns the cached vector itself.
    EXPECT_EQ(&RpmJarPackageDataOp::get_all_jar_package_data(sample_json(kSampleSource), key),
              &entries);
    // The same key in another file is another entry.
    const auto& target =
        RpmJarPackageDataOp::get_all_jar_package_data(sample_json(kSampleTarget), key);
    // The same key in the target file is cached separately and holds only that file's package.
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].rpm_name, "tomcatkb-9.0-2.nv6.noarch.rpm");
}

TEST(RpmJarPackageDataOpTest, FailuresKeepNothing) {
    testkit::TempDir dir;
    const std::string path = (dir / "kb.json").string();
    // "ok" is valid; "list" is not an object, "inner" holds a list where an object is expected,
    // and "name" holds a number where a string is expected.
    testkit::write_file(path, R"({"ok": {"p": {"a": ["x.y"]}}, "list": [], "inner": {"p": []},
                                 "name": {"p": {"a": [1]}}})");
    EXPECT_THROW(RpmJarPackageDataOp::get_all_jar_package_data(path, "missing"), runtime::KeyError);
    EXPECT_TRUE(
        RpmJarPackageDataOp::get_all_jar_package_data(path, "ok")[0].package_trie.search("x.y"));
    for (const std::string key : {"list", "inner", "name"}) {
        EXPECT_THROW(RpmJarPackageDataOp::get_all_jar_package_data(path, key), runtime::TypeError)
            << key;
    }
    // The file is rewritten so that "list" becomes valid, to show that the failed call stored
    // nothing.
    testkit::write_file(path, R"({"list": {"p": {}}})");
    EXPECT_EQ(RpmJarPackageDataOp::get_all_jar_package_data(path, "list").size(),
              1u);  // not cached before
    EXPECT_THROW(RpmJarPackageDataOp::get_all_jar_package_data((dir / "none.json").string(), "ok"),
                 runtime::FileNotFoundError);
}

// Builds a JdkInterface from a package, class, method and parameter types; the parameters default
// to an empty list.
JdkInterface interface(std::string package, std::string class_name, std::string method,
                       std::vector<std::string> parameters = {}) {
    return {std::move(package), std::move(class_name), std::move(method), std::move(parameters)};
}

TEST(JdkDiffDataOpTest, FindsMethodAndDataTypeChangesOnce) {
    // Loads the entries under "jdk8_to_jdk11"; the second call checks by address that the list is
    // cached.
    const auto& all = JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].jar_name, "rt.jar");
    EXPECT_EQ(&JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11"), &all);

    // getYear picks up the class-level change and then its own method change, each only once.
    const auto [year, year_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.util", "Date", "getYear"), all);
    EXPECT_FALSE(year_removed);
    EXPECT_EQ(year, (std::vector<std::string>{"class is no longer Cloneable",
                                              "deprecated use java.util.Calendar"}));
    // A method name is found inside a longer one; the qualified parameter is reduced.
    const auto [set, set_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.util", "Date", "setT", {"long"}), all);
    // "setT" matches inside "setTime", and the query type "long" must match that method's
    // parameter list.
    EXPECT_EQ(set, (std::vector<std::string>{"class is no longer Cloneable", "setTime changed"}));
    // The package must match too: a Date in java.lang finds nothing, and removed stays false.
    const auto [other, other_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.lang", "Date", "getYear"), all);
    EXPECT_TRUE(other.empty());
    EXPECT_FALSE(other_removed);
}

TEST(JdkDiffDataOpTest, ARemovedInterfaceStopsTheSearch) {
    const auto& all = JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11");
    // A match against a removed method sets removed and returns only the removal text.
    const auto [texts, removed] =
        JdkDiffDataOp::find_jdk_diff(interface("javax.kb", "Legacy", "old", {"int"}), all);
    EXPECT_TRUE(removed);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"this method has been removed"}));  // not "never searched"
    // The same method with another parameter type misses the removal entry and finds nothing else.
    const auto [other, other_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("javax.kb", "Legacy", "old", {"long"}), all);
    EXPECT_FALSE(other_removed);
    EXPECT_TRUE(other.empty());
}

TEST(JdkDiffDataOpTest, AMethodWithoutParameterListIsSkippedWithAWarning) {
    const auto& all = JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11");
    testkit::LogCapture log;
    // The class-level change is still returned, while one warning is logged for the skipped method
    // entry.
    const auto [texts, removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.util", "Date", "parse"), all);
    EXPECT_EQ(texts, (std::vector<std::string>{"class is no longer Cloneable"}));
    EXPECT_EQ(log.at(logger::Level::WARNING).size(), 1u);
}

TEST(JdkDiffDataOpTest, ParameterTypesCompareAsMultisets) {
    // The cases show that order does not matter but counts do: one int does not match
    // {"int","int"}. Blank parentheses equal an empty list. A qualified query type matches a
    // simple name in the method text but not the same qualified name there. Commas inside generics
    // split the text as well.
    const std::vector<std::tuple<std::string, std::vector<std::string>, bool>> cases = {
        {"C.m(String s, int n)", {"int", "java.lang.String"}, true},
        {"C.m(java.lang.String s)", {"java.lang.String"}, false},
        {"C.m(int a)", {"int", "int"}, false},
        {"C.m()", {}, true},
        {"C.m(   )", {}, true},
        {"C.m(String... args)", {"java.lang.String..."}, false},
        {"C.m(Map<String, Object> m)", {"Map<String", "Object>"}, true},
        {"C.m(int[] values)", {"int[]"}, true},
    };
    for (const auto& [method, parameters, expected] : cases) {
        EXPECT_EQ(JdkDiffDataOp::_is_parameters_match(method, parameters), expected) << method;
    }
}

TEST(JdkDiffDataOpTest, CachedPerFileAndKey) {
    testkit::TempDir dir;
    const auto one = (dir / "one.json").string(), two = (dir / "two.json").string();
    // "bad" holds null where an entry object is expected, which gives the TypeError below.
    testkit::write_file(one, R"({"k": [{"jar_name": "one.jar"}], "bad": [null]})");
    testkit::write_file(two, R"({"k": [{"jar_name": "two.jar"}, {"jar_name": "three.jar"}]})");
    EXPECT_EQ(JdkDiffDataOp::get_all_jdk_diff_data(one, "k").size(), 1u);
    EXPECT_EQ(JdkDiffDataOp::get_all_jdk_diff_data(two, "k").size(),
              2u);  // not the first file's list
    EXPECT_THROW(JdkDiffDataOp::get_all_jdk_diff_data(one, "missing"), runtime::KeyError);
    EXPECT_THROW(JdkDiffDataOp::get_all_jdk_diff_data(one, "bad"), runtime::TypeError);
    EXPECT_THROW(JdkDiffDataOp::get_all_jdk_diff_data((dir / "none.json").string(), "k"),
                 runtime::FileNotFoundError);
    // _transform_data_key fills every absent key in a fixed order: jar_name and compatibility
    // become null, and each problem list becomes empty.
    const auto options =
        JdkDiffDataOp::_transform_data_key(Json::parse(R"({"removed_methods": []})"));
    EXPECT_EQ(
        options.dump(),
        R"({"jar_name":null,"compatibility":null,"removed_methods":[],"data_type_problems_high":[],)"
        R"("data_type_problems_medium":[],"data_type_problems_low":[],"methods_problems_high":[],)"
        R"("methods_problems_medium":[],"methods_problems_low":[]})");
}

// The four database paths that get_common_jars reads, keyed by the names it looks up.
std::map<std::string, std::string> sample_db_parameter() {
    return {{"src_primary_db_path", testkit::sample_primary(kSampleSource)},
            {"target_primary_db_path", testkit::sample_primary(kSampleTarget)},
            {"src_filelists_db_path", testkit::sample_filelists(kSampleSource)},
            {"target_filelists_db_path", testkit::sample_filelists(kSampleTarget)}};
}

TEST(JavaDiffDataOpTest, CommonJarsOfBothBuilds) {
    // The arguments carry the "Packages/" prefix; the result is the set of jar file names present
    // in both packages.
    const auto common = JavaDiffDataOp::get_common_jars("Packages/tomcatkb-7.0-1.el7.noarch.rpm",
                                                        "Packages/tomcatkb-9.0-2.nv6.noarch.rpm",
                                                        sample_db_parameter());
    EXPECT_EQ(common,
              (std::set<std::string>{"catalina.jar", "fx.jar", "same.jar", "tomcatkb-api.jar"}));
    // A package that is not listed: the filelists databases are not opened.
    auto parameter = sample_db_parameter();
    // The source filelists path is broken to show that the early empty return never reaches it.
    parameter["src_filelists_db_path"] = "/nonexistent/f.sqlite";
    EXPECT_TRUE(JavaDiffDataOp::get_common_jars("tomcatkb-7.0-1.el7.noarch.rpm",
                                                "Packages/tomcatkb-9.0-2.nv6.noarch.rpm", parameter)
                    .empty());
    // With a key missing, KeyError comes even for an unlisted package, so the keys are read before
    // the package lookup that would return early.
    parameter.erase("target_filelists_db_path");
    EXPECT_THROW(JavaDiffDataOp::get_common_jars("a", "b", parameter), runtime::KeyError);
}

TEST(JavaDiffDataOpTest, RpmNameIsEverythingBeforeTheLastTwoFields) {
    // The last two "-" fields are dropped: "log4j-1.2.17-16.el7_4.noarch.rpm" loses "1.2.17" and
    // "16.el7_4.noarch.rpm". With fewer than two dashes the name comes back whole, "a--b-c" gives
    // "a-", and "a-b-", whose last field is empty, stays whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"java-1.8.0-openjdk-headless-1.8.0.362.b09-2.el8.x86_64.rpm",
         "java-1.8.0-openjdk-headless"},
        {"log4j-1.2.17-16.el7_4.noarch.rpm", "log4j"},
        {"foo-1.0", "foo-1.0"},
        {"tomcat", "tomcat"},
        {"a-b-c", "a"},
        {"a--b-c", "a-"},
        {"a-b-", "a-b-"},
    };
    for (const auto& [package, expected] : cases)
        EXPECT_EQ(JavaDiffDataOp::get_rpm_name(package), expected);
}

TEST(JavaDiffDataOpTest, FindsTheChangesOfAJar) {
    // The pair JSON sits at <kb>/<pair>/<pair>.json.
    const auto json_path = (testkit::sample_kb() / kPair / (kPair + ".json")).string();
    const auto& all =
        JavaDiffDataOp::get_all_java_diff_data(json_path, "jars_interface_changes/x86_64");
    // The changes of catalina.jar come back as flat rows of package, class, methods and change.
    EXPECT_EQ(JavaDiffDataOp::find_java_diff("catalina.jar", all), Json::parse(R"j([
        {"package": "org.apache.catalina", "class": "Server", "methods": "Server.await()",
         "change": "removed from org.apache.Server"},
        {"package": "org.apache.catalina", "class": "Server", "methods": "Server.stop(int)",
         "change": "now throws"},
        {"package": "org.apache.catalina", "class": "Host", "methods": "Host.name()",
         "change": "return type widened"}])j"));
    EXPECT_EQ(JavaDiffDataOp::find_java_diff("tomcatkb-api.jar", all), Json::parse(R"j([
        {"package": "javax.servlet", "class": "Filter", "methods": "Filter.init()",
         "change": "default method added"}])j"));
    // For same.jar one warning is logged while one change is still returned.
    testkit::LogCapture log;
    EXPECT_EQ(JavaDiffDataOp::find_java_diff("same.jar", all), Json::parse(R"j([
        {"package": "org.same", "class": "Same", "methods": "Same.b()",
         "change": "parameter list changed"}])j"));
    EXPECT_EQ(log.at(logger::Level::WARNING).size(), 1u);
    // fx.jar is common to both builds but has no recorded changes, so it gives an empty result.
    EXPECT_TRUE(JavaDiffDataOp::find_java_diff("fx.jar", all).empty());
    // An entry that lacks the keys find_java_diff reads throws KeyError instead of being skipped.
    EXPECT_THROW(
        JavaDiffDataOp::find_java_diff("x", Json::parse(R"([{"methods_problems_High": []}])")),
        runtime::KeyError);
}

TEST(JavaDiffDataOpTest, CachedPerFileAndKey) {
    testkit::TempDir dir;
    const auto path = (dir / "pair.json").string();
    testkit::write_file(path, R"({"a": [1], "b": [2]})");
    EXPECT_THROW(JavaDiffDataOp::get_all_java_diff_data(path, "c"), runtime::KeyError);
    EXPECT_EQ(JavaDiffDataOp::get_all_java_diff_data(path, "a").dump(), "[1]");
    // The cache is keyed by key as well as by file, so "b" does not return the value stored for
    // "a".
    EXPECT_EQ(JavaDiffDataOp::get_all_java_diff_data(path, "b").dump(),
              "[2]");  // not the first key's value
    // The cached value comes back by reference, so its address stays the same across calls.
    const auto* first = &JavaDiffDataOp::get_all_java_diff_data(path, "a");
    EXPECT_EQ(&JavaDiffDataOp::get_all_java_diff_data(path, "a"), first);
}

}  // namespace
}  // namespace vorn
