/*
 * Tests JdkDiffDataOp. get_all_jdk_diff_data loads the entries under a key of a JDK differences
 * JSON file and caches them per file and key. find_jdk_diff matches a JdkInterface of package,
 * class, method and parameter types against those entries and returns the change texts with a
 * removed flag. A removed match gives only the removal text. _is_parameters_match and
 * _transform_data_key are tested directly for the parameter comparison and for the defaults filled
 * into each entry.
 */
#include "vorn/migration_audit/database/db_data_operate/javakit_delta_record_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::javakit_delta_record_access {
namespace {

using runtime::Json;

// Pair key naming the sample pair's folder in the knowledge base.
const std::string kPair = testkit::kSampleSource + "-" + testkit::kSampleTarget;

// The JDK differences live in a "jdk" folder under the pair's directory.
std::string jdk_json() {
    return (testkit::sample_kb() / kPair / "jdk" / "jdk_api_data.json").string();
}

// Builds a JdkInterface; the parameter types default to an empty list.
JdkInterface interface(std::string package, std::string class_name, std::string method,
                       std::vector<std::string> parameters = {}) {
    return {std::move(package), std::move(class_name), std::move(method), std::move(parameters)};
}

TEST(JdkDiffDataOpTest, FindsMethodAndDataTypeChangesOnce) {
    const auto& all = JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11");
    // Four entries sit under "jdk8_to_jdk11", and the first is rt.jar.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].jar_name, "rt.jar");
    // Equal addresses show that the second call returns the cached list.
    EXPECT_EQ(&JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11"), &all);

    // getYear gets the class-level change first and then its method change, each once.
    const auto [year, year_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.util", "Date", "getYear"), all);
    EXPECT_FALSE(year_removed);
    EXPECT_EQ(year, (std::vector<std::string>{"class is no longer Cloneable",
                                              "deprecated use java.util.Calendar"}));
    // A method name is found inside a longer one; the qualified parameter is reduced.
    const auto [set, set_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.util", "Date", "setT", {"long"}), all);
    // "setT" is found inside "setTime", and the query type "long" must match that method's
    // parameters.
    EXPECT_EQ(set, (std::vector<std::string>{"class is no longer Cloneable", "setTime changed"}));
    // The package takes part in the match, so a Date in java.lang finds nothing and removed stays
    // false.
    const auto [other, other_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.lang", "Date", "getYear"), all);
    EXPECT_TRUE(other.empty());
    EXPECT_FALSE(other_removed);
}

TEST(JdkDiffDataOpTest, ARemovedInterfaceStopsTheSearch) {
    const auto& all = JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11");
    // The removal entry wins: removed is set and no other change text is kept.
    const auto [texts, removed] =
        JdkDiffDataOp::find_jdk_diff(interface("javax.kb", "Legacy", "old", {"int"}), all);
    EXPECT_TRUE(removed);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"this method has been removed"}));  // not "never searched"
    // With "long" instead of "int" the removal entry does not match and nothing else does either.
    const auto [other, other_removed] =
        JdkDiffDataOp::find_jdk_diff(interface("javax.kb", "Legacy", "old", {"long"}), all);
    EXPECT_FALSE(other_removed);
    EXPECT_TRUE(other.empty());
}

TEST(JdkDiffDataOpTest, AMethodWithoutParameterListIsSkippedWithAWarning) {
    const auto& all = JdkDiffDataOp::get_all_jdk_diff_data(jdk_json(), "jdk8_to_jdk11");
    testkit::LogCapture log;
    // The "parse" method entry is skipped with one warning, but the class-level change still
    // counts.
    const auto [texts, removed] =
        JdkDiffDataOp::find_jdk_diff(interface("java.util", "Date", "parse"), all);
    EXPECT_EQ(texts, (std::vector<std::string>{"class is no longer Cloneable"}));
    EXPECT_EQ(log.at(logger::Level::WARNING).size(), 1u);
}

TEST(JdkDiffDataOpTest, ParameterTypesCompareAsMultisets) {
    // Order is ignored but counts matter, and blank parentheses equal an empty list. A qualified
    // query type matches a simple name in the method text but not the same qualified name there.
    // Commas inside generics split the parameter text too.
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
    // "bad" holds null where an entry object is expected.
    testkit::write_file(one, R"({"k": [{"jar_name": "one.jar"}], "bad": [null]})");
    testkit::write_file(two, R"({"k": [{"jar_name": "two.jar"}, {"jar_name": "three.jar"}]})");
    EXPECT_EQ(JdkDiffDataOp::get_all_jdk_diff_data(one, "k").size(), 1u);
    EXPECT_EQ(JdkDiffDataOp::get_all_jdk_diff_data(two, "k").size(),
              2u);  // not the first file's list
    // A missing key throws KeyError, a malformed entry throws TypeError, and a missing file throws
    // FileNotFoundError.
    EXPECT_THROW(JdkDiffDataOp::get_all_jdk_diff_data(one, "missing"), runtime::KeyError);
    EXPECT_THROW(JdkDiffDataOp::get_all_jdk_diff_data(one, "bad"), runtime::TypeError);
    EXPECT_THROW(JdkDiffDataOp::get_all_jdk_diff_data((dir / "none.json").string(), "k"),
                 runtime::FileNotFoundError);
    // Absent keys are filled in a fixed order: jar_name and compatibility become null, and each
    // problem list becomes empty.
    const auto options =
        JdkDiffDataOp::_transform_data_key(Json::parse(R"({"removed_methods": []})"));
    EXPECT_EQ(
        options.dump(),
        R"({"jar_name":null,"compatibility":null,"removed_methods":[],"data_type_problems_high":[],)"
        R"("data_type_problems_medium":[],"data_type_problems_low":[],"methods_problems_high":[],)"
        R"("methods_problems_medium":[],"methods_problems_low":[]})");
}

}  // namespace
}  // namespace vorn::javakit_delta_record_access
