/*
 * Tests DocAccess, which reads a JSON file and returns the value stored under a top-level key, or
 * the whole document when the key is omitted or empty. The tests check that keys are looked up
 * whole rather than as paths, that each call rereads the file, and that text the parser refuses
 * raises a BaseCustomException naming the file. They also check that a missing file raises
 * runtime::FileNotFoundError unchanged.
 */
#include "vorn/migration_audit/database/db_base_operate/doc_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::doc_access {
namespace {

TEST(DocAccessTest, ReadsTopLevelKeysWhole) {
    testkit::TempDir dir;
    const auto path = dir / "kb.json";
    testkit::write_file(path, R"({"rpmJarInterface/x86_64": {"a": 1}, "n": null,
                                  "outer": {"inner": 2}})");
    const DocAccess access(path.string());
    // The slash belongs to the key itself, so this top-level key is found as written.
    EXPECT_EQ(access.read_value_by_key("rpmJarInterface/x86_64")["a"], 1);
    EXPECT_TRUE(access.read_value_by_key("n").is_null());
    EXPECT_EQ(access.read_value_by_key().size(), 3u);
    EXPECT_EQ(access.read_value_by_key("").size(), 3u);
    // "inner" exists only inside "outer", so a key that is not top-level raises KeyError.
    EXPECT_THROW(access.read_value_by_key("inner"), runtime::KeyError);
    // A slash is never followed into nested objects, so "outer/inner" misses as well.
    EXPECT_THROW(access.read_value_by_key("outer/inner"), runtime::KeyError);
    // Every call reads the file again.
    testkit::write_file(path, R"({"n": 5})");
    EXPECT_EQ(access.read_value_by_key("n"), 5);
}

TEST(DocAccessTest, BadTextNamesTheFileOtherFailuresPassUnchanged) {
    testkit::TempDir dir;
    testkit::write_file(dir / "empty.json", "");
    // Text the parser refuses is reported against the file.
    try {
        DocAccess((dir / "empty.json").string()).read_value_by_key("k");
        ADD_FAILURE() << "an empty file was read as JSON";
    } catch (const BaseCustomException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with((dir / "empty.json").string() +
                                                      " is not valid JSON: parse error at line 1"))
            << e.what();
    }
    // BaseCustomException is caught first, so a wrapped error fails the test and only the system's
    // FileNotFoundError lets it pass.
    try {
        DocAccess((dir / "none.json").string()).read_value_by_key("k");
        FAIL();
    } catch (const BaseCustomException&) {
        FAIL() << "a missing JSON file is not the system's own error";
    } catch (const runtime::FileNotFoundError&) {
    }
}

// The sample knowledge base keeps JDK data under "<source>-<target>/jdk/jdk_api_data.json".
TEST(DocAccessTest, ReadsTheSampleJdkData) {
    const auto path = testkit::sample_kb() /
                      (testkit::kSampleSource + "-" + testkit::kSampleTarget) / "jdk" /
                      "jdk_api_data.json";
    const auto value = DocAccess(path.string()).read_value_by_key("jdk8_to_jdk11");
    ASSERT_TRUE(value.is_array());
    EXPECT_EQ(value[0]["jar_name"], "rt.jar");
}

}  // namespace
}  // namespace vorn::doc_access
