/*
 * Tests RpmJarPackageDataOp::get_all_jar_package_data. It reads a JSON file, takes the object
 * under a key, and builds one entry per package with its rpm_name and a package_trie of Java
 * package names. Results are cached per file and key, so a repeated call returns the same vector.
 * Malformed data throws KeyError, TypeError or FileNotFoundError, and a failed call leaves nothing
 * cached for that key.
 */
#include "vorn/migration_audit/database/db_data_operate/binpkg_jvmarc_bundle_record_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::binpkg_jvmarc_bundle_record_access {
namespace {

using testkit::kSampleSource;
using testkit::kSampleTarget;

// Path of one distribution's JSON file in the sample knowledge base: <kb>/<os>/<os>.json.
std::string sample_json(const std::string& os) {
    return (testkit::sample_kb() / os / (os + ".json")).string();
}

TEST(RpmJarPackageDataOpTest, BuildsOneTriePerPackageOnce) {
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
    // The trie holds whole names only: a prefix such as "org.apache" and a longer name such as
    // "org.apache.catalina.core.x" are both absent.
    for (const std::string name : {"org", "org.apache", "org.apache.catalina.core.x", "org.kb"}) {
        EXPECT_FALSE(entries[0].package_trie.search(name)) << name;
    }
    EXPECT_FALSE(entries[2].package_trie.search("org.kb"));
    // Equal addresses show that the second call returns the cached vector, not a rebuilt one.
    EXPECT_EQ(&RpmJarPackageDataOp::get_all_jar_package_data(sample_json(kSampleSource), key),
              &entries);
    // The same key in another file is another entry.
    const auto& target =
        RpmJarPackageDataOp::get_all_jar_package_data(sample_json(kSampleTarget), key);
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(target[0].rpm_name, "tomcatkb-9.0-2.nv6.noarch.rpm");
}

TEST(RpmJarPackageDataOpTest, FailuresKeepNothing) {
    testkit::TempDir dir;
    const std::string path = (dir / "kb.json").string();
    // "ok" is well formed; "list" is not an object, "inner" maps a package to a list instead of an
    // object, and "name" holds a number where a name string is expected.
    testkit::write_file(path, R"({"ok": {"p": {"a": ["x.y"]}}, "list": [], "inner": {"p": []},
                                 "name": {"p": {"a": [1]}}})");
    EXPECT_THROW(RpmJarPackageDataOp::get_all_jar_package_data(path, "missing"), runtime::KeyError);
    EXPECT_TRUE(
        RpmJarPackageDataOp::get_all_jar_package_data(path, "ok")[0].package_trie.search("x.y"));
    for (const std::string key : {"list", "inner", "name"}) {
        EXPECT_THROW(RpmJarPackageDataOp::get_all_jar_package_data(path, key), runtime::TypeError)
            << key;
    }
    // The file is rewritten so that "list" is now valid; one entry coming back shows that the
    // earlier TypeError stored nothing under that key.
    testkit::write_file(path, R"({"list": {"p": {}}})");
    EXPECT_EQ(RpmJarPackageDataOp::get_all_jar_package_data(path, "list").size(),
              1u);  // not cached before
    // A missing file throws FileNotFoundError.
    EXPECT_THROW(RpmJarPackageDataOp::get_all_jar_package_data((dir / "none.json").string(), "ok"),
                 runtime::FileNotFoundError);
}

}  // namespace
}  // namespace vorn::binpkg_jvmarc_bundle_record_access
