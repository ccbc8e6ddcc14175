/*
 * Tests the Java difference lookups against the sample knowledge base, with the source and target
 * builds of one package. get_common_jars takes two package locations and a map of four database
 * paths, and returns the jar names that both builds contain. get_rpm_name cuts the version fields
 * off a package file name. get_all_java_diff_data loads one keyed array from a pair's JSON file
 * and keeps it cached, and find_java_diff picks one jar's changes out of that array.
 */
#include "vorn/migration_audit/database/db_data_operate/jvm_delta_record_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::jvm_delta_record_access {
namespace {

using runtime::Json;
using testkit::kSampleSource;
using testkit::kSampleTarget;

const std::string kPair = testkit::kSampleSource + "-" + testkit::kSampleTarget;

// Builds the four keys that get_common_jars reads: the primary and filelists databases of both
// distributions.
std::map<std::string, std::string> sample_db_parameter() {
    return {{"src_primary_db_path", testkit::sample_primary(kSampleSource)},
            {"target_primary_db_path", testkit::sample_primary(kSampleTarget)},
            {"src_filelists_db_path", testkit::sample_filelists(kSampleSource)},
            {"target_filelists_db_path", testkit::sample_filelists(kSampleTarget)}};
}

TEST(JavaDiffDataOpTest, CommonJarsOfBothBuilds) {
    const auto common = JavaDiffDataOp::get_common_jars("Packages/tomcatkb-7.0-1.el7.noarch.rpm",
                                                        "Packages/tomcatkb-9.0-2.nv6.noarch.rpm",
                                                        sample_db_parameter());
    // fx.jar counts as common here even though find_java_diff finds no changes for it further
    // down.
    EXPECT_EQ(common,
              (std::set<std::string>{"catalina.jar", "fx.jar", "same.jar", "tomcatkb-api.jar"}));
    // A package that is not listed: the filelists databases are not opened.
    auto parameter = sample_db_parameter();
    // Any attempt to open this path would fail, so the empty result without an exception shows
    // that the lookup stops before reaching the filelists.
    parameter["src_filelists_db_path"] = "/nonexistent/f.sqlite";
    EXPECT_TRUE(JavaDiffDataOp::get_common_jars("tomcatkb-7.0-1.el7.noarch.rpm",
                                                "Packages/tomcatkb-9.0-2.nv6.noarch.rpm", parameter)
                    .empty());
    // With a key missing, the call throws runtime::KeyError even for the names "a" and "b", which
    // would never be found.
    parameter.erase("target_filelists_db_path");
    EXPECT_THROW(JavaDiffDataOp::get_common_jars("a", "b", parameter), runtime::KeyError);
}

// get_rpm_name removes the last two hyphen-separated fields only when both are non-empty;
// otherwise the name comes back unchanged. For example, "a--b-c" splits into a, "", b and c, so
// dropping b and c leaves "a-". "a-b-" ends in an empty field, so it is kept whole.
TEST(JavaDiffDataOpTest, RpmNameIsEverythingBeforeTheLastTwoFields) {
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
    // Each package name is compared with its expected short name.
    for (const auto& [package, expected] : cases)
        EXPECT_EQ(JavaDiffDataOp::get_rpm_name(package), expected);
}

TEST(JavaDiffDataOpTest, FindsTheChangesOfAJar) {
    // The path has the form <kb>/<pair>/<pair>.json.
    const auto json_path = (testkit::sample_kb() / kPair / (kPair + ".json")).string();
    const auto& all =
        JavaDiffDataOp::get_all_java_diff_data(json_path, "jars_interface_changes/x86_64");
    // Each change keeps its entry's package, class, methods and change fields, in the order they
    // appear in the file.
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
    // Log records are captured from here on, so that the warning raised by the same.jar lookup can
    // be counted.
    testkit::LogCapture log;
    EXPECT_EQ(JavaDiffDataOp::find_java_diff("same.jar", all), Json::parse(R"j([
        {"package": "org.same", "class": "Same", "methods": "Same.b()",
         "change": "parameter list changed"}])j"));
    // The same.jar lookup still returns its one change but also logs exactly one warning.
    EXPECT_EQ(log.at(logger::Level::WARNING).size(), 1u);
    EXPECT_TRUE(JavaDiffDataOp::find_java_diff("fx.jar", all).empty());
    // An entry without the fields that find_java_diff reads makes it throw KeyError instead of
    // being skipped.
    EXPECT_THROW(
        JavaDiffDataOp::find_java_diff("x", Json::parse(R"([{"methods_problems_High": []}])")),
        runtime::KeyError);
}

TEST(JavaDiffDataOpTest, CachedPerFileAndKey) {
    testkit::TempDir dir;
    const auto path = (dir / "pair.json").string();
    testkit::write_file(path, R"({"a": [1], "b": [2]})");
    // A key that is not in the file throws, and the later lookups of the same file still work.
    EXPECT_THROW(JavaDiffDataOp::get_all_java_diff_data(path, "c"), runtime::KeyError);
    EXPECT_EQ(JavaDiffDataOp::get_all_java_diff_data(path, "a").dump(), "[1]");
    EXPECT_EQ(JavaDiffDataOp::get_all_java_diff_data(path, "b").dump(),
              "[2]");  // not the first key's value
    // Repeated calls with the same file and key return the same object, not a fresh parse.
    const auto* first = &JavaDiffDataOp::get_all_java_diff_data(path, "a");
    EXPECT_EQ(&JavaDiffDataOp::get_all_java_diff_data(path, "a"), first);
}

}  // namespace
}  // namespace vorn::jvm_delta_record_access
