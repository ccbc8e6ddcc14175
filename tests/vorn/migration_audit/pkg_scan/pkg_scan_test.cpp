/*
 * Tests PkgScan::gen_package_data, which folds dependency records into one SoftwareDigestRecord
 * for a package. The digest carries the destination package looked up in the sample knowledge base
 * that the fixture installs. It also carries rows grouped by source and target package, each with
 * its most severe conclusion level, the Java findings of jar records, and suggestions listing what
 * is missing, what to take from the destination and what to rebuild.
 */
#include "vorn/migration_audit/pkg_scan/pkg_scan.hpp"

#include <gtest/gtest.h>

#include "scan_world.hpp"

namespace vorn::pkg_scan {
namespace {

using Json = runtime::Json;

// Builds a record with designated initializers; dep_type defaults to rpm_require, the kind that
// forms package rows here.
NestedReliantRecord record(const std::string& name, const std::string& src,
                           const std::string& target, const std::string& dep_type = "rpm_require") {
    return NestedReliantRecord(
        {.name = name, .dep_type = dep_type, .target_package = target, .src_package = src});
}

class PkgScanTest : public ::testing::Test {
  protected:
    void SetUp() override { testkit::install_sample_kb_and_check(); }
};

// With no records the digest holds only the source name and, when the knowledge base knows it, the
// destination package.
TEST_F(PkgScanTest, EmptyResultGivesTheDestinationPackageAndNoRows) {
    std::vector<NestedReliantRecord> none;
    SoftwareDigestRecord digest =
        PkgScan::gen_package_data(none, "kbshell-4.2.46-34.el7.noarch.rpm");
    EXPECT_EQ(digest.src_pkg, "kbshell-4.2.46-34.el7.noarch.rpm");
    EXPECT_EQ(digest.target_pkg, "kbshell-5.1-2.nv6.noarch.rpm");
    EXPECT_TRUE(digest.dep_package.empty());
    EXPECT_TRUE(digest.unrecognized.empty());
    EXPECT_TRUE(digest.jdk.empty() && digest.java.empty());
    EXPECT_TRUE(digest.suggestion.rebuild.empty());

    // A source package is to be rebuilt even without dependencies; no short name, no query.
    SoftwareDigestRecord source = PkgScan::gen_package_data(none, "demo-2.4-1.src.rpm");
    EXPECT_EQ(source.target_pkg, "");
    EXPECT_EQ(source.suggestion.rebuild, std::vector<std::string>{"demo-2.4-1.src.rpm"});
    EXPECT_EQ(PkgScan::gen_package_data(none, "demo-2.4").target_pkg, "");
}

// Rows are keyed by source and target. r1 is "version changed" at level 4, r2 and r3 have no
// target and are "missing" at level 1, r5 has neither package, and r6 targets "reserved".
TEST_F(PkgScanTest, RowsGatherPackagePairsWithTheirMostSevereLevel) {
    std::vector<NestedReliantRecord> records = {
        record("r1", "a-1.0-1.el7.rpm", "a-2.0-1.nv6.rpm"),  // version changed: level 4
        record("r2", "a-1.0-1.el7.rpm", "a-2.0-1.nv6.rpm"),
        record("r3", "a", ""),  // missing: level 1
        record("r4", "", "b"),
        record("r5", "", ""),
        record("r6", "c", "reserved"),
        record("r7", "d", "x"),
        record("r8", "e", "x"),
    };
    records[1].target_package = "";  // r2 joins another row: key "a-1.0-1.el7.rpm->"
    records[1].src_package = "a-1.0-1.el7.rpm";
    records[5].c_interface = Json::array({Json::array({"elf_external_interface", "f"})});
    SoftwareDigestRecord digest = PkgScan::gen_package_data(records, "demo-tools-2.4-1.el8.x86_64");
    EXPECT_EQ(digest.target_pkg, "");  // the destination does not know demo-tools

    // Seven rows, one per distinct key in order of first appearance: r1 to r8 without r5, which
    // has no key.
    ASSERT_EQ(digest.dep_package.size(), 7u);
    const auto& first = digest.dep_package[0];
    EXPECT_EQ(first.package_name, "a-1.0-1.el7.rpm");
    EXPECT_EQ(first.target_package_name, "a-2.0-1.nv6.rpm");
    EXPECT_EQ(first.conclusion_level, 4);
    EXPECT_EQ(first.conclusion, "version changed");
    EXPECT_EQ(digest.dep_package[1].target_package_name, "");
    EXPECT_EQ(digest.dep_package[1].conclusion, "missing");
    EXPECT_EQ(digest.dep_package[2].package_name, "a");
    EXPECT_EQ(digest.dep_package[3].package_name, "");
    EXPECT_EQ(digest.dep_package[3].target_package_name, "b");
    EXPECT_EQ(digest.dep_package[4].target_package_name, "reserved");
    EXPECT_EQ(digest.dep_package[4].conclusion, "version unchange");

    // A record with neither package goes to unrecognized under "other" at level 999 and is kept
    // whole as its sub_dep entry.
    ASSERT_EQ(digest.unrecognized.size(), 1u);
    const auto& other = digest.unrecognized[0];
    EXPECT_EQ(other.package_name, "other");
    EXPECT_EQ(other.target_package_name, "other");
    EXPECT_EQ(other.conclusion, "check needed");
    EXPECT_EQ(other.conclusion_level, 999);
    ASSERT_EQ(other.sub_dep.size(), 1u);
    EXPECT_EQ(other.sub_dep[0]["name"], "r5");

    const Suggestion& suggestion = digest.suggestion;
    // missing takes the source of each row without a target, and use_kz takes each other target
    // except "reserved", once per row, so x appears twice.
    EXPECT_EQ(suggestion.missing, (std::vector<std::string>{"a-1.0-1.el7.rpm", "a"}));
    EXPECT_EQ(suggestion.use_kz, (std::vector<std::string>{"a-2.0-1.nv6.rpm", "b", "x", "x"}));
    // The reserved row's C/C++ entry counts, whatever its kind.
    EXPECT_EQ(suggestion.rebuild, std::vector<std::string>{"demo-tools-2.4-1.el8.x86_64"});
}

// Records sharing a key keep the lowest level in either order. Version changed (4) followed by an
// ABI removal (2) ends at 2, and so does the reverse. sub_dep keeps every record in input order.
TEST_F(PkgScanTest, LevelsOnlyEverGoDown) {
    std::vector<NestedReliantRecord> worse_last = {record("v", "a-1.0-1", "a-2.0-1"),
                                                   record("m", "a-1.0-1", "a-2.0-1")};
    // Version changed (4), then an ABI difference (2).
    worse_last[1].c_interface = Json::array({Json::array({"removed", "f"})});
    auto digest = PkgScan::gen_package_data(worse_last, "x");
    ASSERT_EQ(digest.dep_package.size(), 1u);
    EXPECT_EQ(digest.dep_package[0].sub_dep.size(), 2u);
    EXPECT_EQ(digest.dep_package[0].sub_dep[0]["name"], "v");
    EXPECT_EQ(digest.dep_package[0].conclusion_level, 2);
    EXPECT_EQ(digest.dep_package[0].conclusion, "check needed");

    std::vector<NestedReliantRecord> worse_first = {worse_last[1],
                                                    record("v", "a-1.0-1", "a-2.0-1")};
    worse_first[0].c_interface = Json::array({Json::array({"removed", "f"})});
    auto again = PkgScan::gen_package_data(worse_first, "x");
    EXPECT_EQ(again.dep_package[0].conclusion_level, 2);
    // The ABI removal on a row with a target asks for the package itself to be rebuilt.
    EXPECT_EQ(again.suggestion.rebuild, std::vector<std::string>{"x"});
}

// Jar records form no rows. A later jar record's java_interface replaces the earlier one's, and
// java takes the java_dependency.
TEST_F(PkgScanTest, JarRecordsOnlyCarryTheirJavaFindings) {
    std::vector<NestedReliantRecord> records = {record("j1", "", "", "jar"),
                                                record("j2", "", "", "jar"), record("n", "a", "")};
    records[0].java_interface = Json::array({"first"});
    records[1].java_interface = Json::array({"second"});
    records[1].java_dependency = Json::array({"dep"});
    records[2].c_interface = Json::array({Json::array({"removed", "f"})});
    auto digest = PkgScan::gen_package_data(records, "x");
    EXPECT_EQ(digest.jdk, Json::array({"second"}));
    EXPECT_EQ(digest.java, Json::array({"dep"}));
    EXPECT_TRUE(digest.unrecognized.empty());
    ASSERT_EQ(digest.dep_package.size(), 1u);
    // A row without destination package is missing; its C/C++ entries do not ask for a rebuild.
    EXPECT_TRUE(digest.suggestion.rebuild.empty());
    EXPECT_EQ(digest.suggestion.missing, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace vorn::pkg_scan
