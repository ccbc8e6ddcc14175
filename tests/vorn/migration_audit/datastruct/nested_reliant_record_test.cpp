/*
 * Tests `NestedReliantRecord`, which compares a dependency's source and target packages and sets
 * `conclusion_level` and a report text. A parameterized table runs `generate_dict` once per case
 * and checks the level and the "conclusion" member. Other tests cover the defaults, the
 * `conclusion_msg` table, `parse_name` and the report layout.
 */
#include "vorn/migration_audit/datastruct/nested_reliant_record.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace vorn::nested_reliant_record {
namespace {

using Record = NestedReliantRecord;
// The conclusion text the table expects for levels 3, 4 and 5, and the one a new record starts
// with.
const char* const kProvided = "package provide the corresponding dependency";

struct LevelCase {
    const char* title;
    std::string src_package;
    std::string target_package;
    Json c_interface;
    Json java_interface;
    int level;
    std::string conclusion;
};

// gtest prints a failing parameter through this, so only its title appears instead of the JSON
// members.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.title;
}

class ConclusionLevel : public testing::TestWithParam<LevelCase> {};

// The level is set by `generate_dict`, not by the constructor, so the interfaces are assigned
// before it is called.
TEST_P(ConclusionLevel, FirstMatchingTestSetsTheLevelAndTheReportText) {
    const auto& c = GetParam();
    Record record({.name = "libfoo.so.1",
                   .dep_type = "elf",
                   .dep_from = "app",
                   .target_package = c.target_package,
                   .src_package = c.src_package});
    record.c_interface = c.c_interface;
    record.java_interface = c.java_interface;
    const Json report = record.generate_dict();
    EXPECT_EQ(record.conclusion_level, c.level);
    EXPECT_EQ(report["conclusion"], c.conclusion);
    // A second report recomputes the same level and changes nothing.
    EXPECT_EQ(record.generate_dict(), report);
    EXPECT_EQ(record.conclusion_level, c.level);
}

// A C interface entry that is not external, which counts as a difference (level 2) when both
// packages are present.
const Json kDifference = Json::array({Json::array({"removed", "foo_init"})});
// Entries headed "elf_external_interface" are not differences, so that case falls through to the
// name comparison and lands at 3.
const Json kExternalOnly = Json::array(
    {Json::array({"elf_external_interface", "x"}), Json::array({"elf_external_interface"})});

// The table follows the order of the tests. A "reserved" target gives 5 ahead of everything else,
// a missing source or target gives 1, and an interface difference gives 2. A changed name gives 3,
// a changed version gives 4, and otherwise the level is 5. For example, both bash packages parse
// to name "bash" and version "5.1.8", so they give 5.
INSTANTIATE_TEST_SUITE_P(
    Table, ConclusionLevel,
    testing::Values(LevelCase{"ReservedWinsOverEverything", "", "reserved", kDifference,
                              Json::array({"x"}), 5, kProvided},
                    LevelCase{"OnlySourcePackage", "foo-1.0-1.el9", "", Json::array(),
                              Json::array(), 1, "missing"},
                    LevelCase{"OnlyTargetPackage", "", "foo-1.0-1.kz2203", Json::array(),
                              Json::array(), 1, "missing"},
                    LevelCase{"CInterfaceDifference", "foo-1.0-1.el9", "foo-1.0-1.kz2203",
                              kDifference, Json::array(), 2, "check needed"},
                    LevelCase{"JavaInterfaceDifference", "foo-1.0-1.el9", "foo-1.0-1.kz2203",
                              Json::array(), Json::array({"m"}), 2, "check needed"},
                    LevelCase{"ExternalInterfacesAreNoDifference", "foo-1.0-1.el9",
                              "bar-1.0-1.kz2203", kExternalOnly, Json::array(), 3, kProvided},
                    LevelCase{"NameChanged", "foo-1.0-1.el9", "libfoo-1.0-1.kz2203", Json::array(),
                              Json::array(), 3, kProvided},
                    LevelCase{"VersionChanged", "foo-1.0-1.el9", "foo-1.2-1.kz2203", Json::array(),
                              Json::array(), 4, kProvided},
                    LevelCase{"OnlyReleaseTagAndArchDiffer", "bash-5.1.8-6.el9.x86_64",
                              "bash-5.1.8-9.kz2203.aarch64", Json::array(), Json::array(), 5,
                              kProvided},
                    LevelCase{"ShortNamesCompareWhole", "foo-1", "foo-1", Json::array(),
                              Json::array(), 5, kProvided},
                    LevelCase{"ShortNamesDiffer", "foo-1", "foo-2", Json::array(), Json::array(), 3,
                              kProvided}),
    [](const auto& info) { return info.param.title; });

TEST(NestedReliantRecord, NewRecordStartsAtNoDiffWithEmptyLists) {
    const Record record;
    EXPECT_EQ(record.conclusion_level, Record::no_diff);
    EXPECT_EQ(record.conclusion, kProvided);
    EXPECT_EQ(record.name, "");
    EXPECT_EQ(record.path, "");
    EXPECT_TRUE(record.c_interface.empty() && record.java_interface.empty() &&
                record.java_dependency.empty());
    // An empty C interface list is no difference.
    EXPECT_FALSE(record._check_c_interface());
    EXPECT_EQ(Record::conclusion_msg.at(Record::pkg_version_change), "version changed");
    EXPECT_EQ(Record::conclusion_msg.at(Record::no_diff), "version unchange");
    // The level constants are ordered, so `missing` compares below `abi_diff`.
    EXPECT_LT(Record::missing, Record::abi_diff);
}

TEST(NestedReliantRecord, ParseNameCutsTagsAndSplitsAtHyphens) {
    // The name and version come from before the last two hyphen fields, so "libfoo-devel-2.1-3"
    // gives "libfoo-devel" and "2.1". With one hyphen, "foo-1" stays whole with an empty version,
    // and "python3.elmo-lib-1.0-2" gives "python3" with no version.
    const std::pair<const char*, std::pair<std::string, std::string>> cases[] = {
        {"bash-5.1.8-6.el9.x86_64", {"bash", "5.1.8"}},
        {"bash-5.1.8-9.kz2203.aarch64", {"bash", "5.1.8"}},
        {"libfoo-devel-2.1-3", {"libfoo-devel", "2.1"}},
        {"foo-1", {"foo-1", ""}},
        {"python3.elmo-lib-1.0-2", {"python3", ""}},
        {"", {"", ""}},
    };
    for (const auto& [package, expected] : cases)
        EXPECT_EQ(Record::parse_name(package), expected) << package;
}

TEST(NestedReliantRecord, ReportMapHoldsTheInterfaceListItself) {
    Record record({.name = "libssl.so.3",
                   .dep_type = "elf",
                   .dep_from = "app",
                   .target_package = "",
                   .src_package = "openssl-libs-3.0.7-24.el9"});
    record.c_interface.push_back(Json::array({"elf_external_interface", "SSL_new"}));
    // The report holds name, type, from, "C/C++" with the c_interface list itself, and conclusion.
    // The target is empty, so the conclusion is "missing".
    EXPECT_EQ(runtime::dumps(record.generate_dict()),
              R"({"name": "libssl.so.3", "type": "elf", "from": "app", )"
              R"("C/C++": [["elf_external_interface", "SSL_new"]], "conclusion": "missing"})");
}

}  // namespace
}  // namespace vorn::nested_reliant_record
