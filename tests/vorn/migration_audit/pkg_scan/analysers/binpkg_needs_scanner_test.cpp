/*
 * Tests for BinpkgNeedsScanner, which maps rpm requirement strings to the packages that satisfy
 * them. The first test checks which dependency types the scanner owns, along with its version
 * parsing and comparison rules. HostRoad builds two real rpms into a private rpm database once per
 * suite and resolves requirements against those installed packages, including names shaped like
 * rpm options. KnowledgeBaseRoad installs a sample knowledge base and resolves requirements
 * against it, where the source flag picks the source or target side. analyse turns a list of
 * requirement strings into records that name a source and a target package.
 */
#include "vorn/migration_audit/pkg_scan/analysers/binpkg_needs_scanner.hpp"

#include <gtest/gtest.h>

#include "../scan_world.hpp"

namespace vorn::binpkg_needs_scanner {
namespace {

using testkit::RpmSpec;

// A dependency type that makes get_software resolve the source side on this host; asking for the
// destination side with it gives an empty answer.
const std::string kHostType = "rpm_require_hostTrue";

TEST(BinpkgNeedsScanner, OwnsRpmRequireTypesAndAppliesTheSharedVersionRules) {
    EXPECT_TRUE(BinpkgNeedsScanner::is_owner("rpm_require"));
    EXPECT_TRUE(BinpkgNeedsScanner::is_owner("rpm_require_spec_x"));
    EXPECT_FALSE(BinpkgNeedsScanner::is_owner("build_require"));
    EXPECT_FALSE(BinpkgNeedsScanner::is_owner("python_import"));

    BinpkgNeedsScanner scanner;
    ParsedRequire parsed = scanner.parse_require("perl(Foo) = 1:1.2-3");
    // "1:1.2-3" becomes epoch {"1"}, version {"1", "2"} split on '.', and release {"3"}.
    EXPECT_EQ(parsed, (ParsedRequire{"perl(Foo)", "=", {{"1"}, {"1", "2"}, {"3"}}}));
    // As rpm matches: a require without a release ignores the candidate's release.
    EXPECT_TRUE(
        scanner.compare_version(scanner.parse_version("1.0-1"), "=", scanner.parse_version("1.0")));
    // Epoch 1 outweighs the absent epoch of 2.0, so 1:1.0 compares greater despite its smaller
    // version.
    EXPECT_TRUE(
        scanner.compare_version(scanner.parse_version("1:1.0"), ">", scanner.parse_version("2.0")));
    // Single parts compare numerically, so "007" and "7" are equal, while split_version below
    // keeps "00" as written.
    PartVerdict verdict = BinpkgNeedsScanner::_compare_single_version("007", "=", "7");
    EXPECT_TRUE(verdict.is_equal && verdict.is_satisfying);
    EXPECT_EQ(BinpkgNeedsScanner::split_version("1.00"), (VersionParts{"1", "00"}));
}

// Real packages recorded in a private rpm database that every rpm command of the test
// process reads.
class HostRoad : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // An exception cannot leave SetUpTestSuite usefully, so its message is stored and each
        // test's SetUp reports it.
        try {
            build_world();
        } catch (const std::exception& failure) {
            setup_error_ = failure.what();
        }
    }
    // A world that could not be built fails every test instead of skipping it.
    void SetUp() override { ASSERT_TRUE(setup_error_.empty()) << setup_error_; }
    static void build_world() {
        // world_ is assigned before anything can throw, so TearDownTestSuite deletes it even after
        // a failed build.
        world_ = new World;
        RpmSpec hostlib{.name = "hostlib", .version = "2.0", .release = "1"};
        // Three provides with distinct versions: 1.5 lets the provide satisfy a require, and
        // "demo-api" sits beside "demo.api" to show that the '.' is not treated as a wildcard.
        hostlib.provides = {"demo(api) = 1.5", "demo-api = 9", "demo.api = 1"};
        // The epoch 3 becomes the first part list of the VersionMap read back below.
        RpmSpec epochpkg{.name = "epochpkg", .version = "0.5", .release = "7.el7", .epoch = "3"};
        auto rpms = testkit::build_rpms(world_->dir.path(), {hostlib, epochpkg});
        world_->db.install(rpms);
    }
    static void TearDownTestSuite() { delete world_; }

    struct World {
        testkit::TempDir dir;
        testkit::PrivateRpmDb db;
    };
    static World* world_;
    static std::string setup_error_;
    BinpkgNeedsScanner scanner;

    std::string on_host(const std::string& require) const {
        return scanner.get_software(scanner.parse_require(require), kHostType, true);
    }
};
HostRoad::World* HostRoad::world_ = nullptr;
std::string HostRoad::setup_error_;

TEST_F(HostRoad, AcceptsACandidateByItsProvideOrItsInstalledVersion) {
    // For "demo(api) >= 1.9", the provide's 1.5 fails but hostlib's installed 2.0 passes, so
    // hostlib is still chosen; ">= 3" fails both checks.
    const std::pair<std::string, std::string> cases[] = {
        {"demo(api)", "hostlib-2.0-1.noarch"},
        {"demo(api) >= 1.0", "hostlib-2.0-1.noarch"},  // the provide's 1.5 satisfies
        {"demo(api) >= 1.9", "hostlib-2.0-1.noarch"},  // only the installed 2.0 satisfies
        {"demo(api) >= 3", ""},
        {"demo(api) != 1.0", ""},
        {"nothing-provides-this", ""},
        {"nothing-provides-this >= 1", ""},
    };
    for (const auto& [require, package] : cases) EXPECT_EQ(on_host(require), package) << require;
}

TEST_F(HostRoad, ReadsVersionsOfInstalledPackages) {
    // A VersionMap is epoch, version and release part lists; "7.el7" splits at dots and at
    // digit/letter borders into {"7", "el", "7"}.
    EXPECT_EQ(scanner._get_software_version("epochpkg"),
              (VersionMap{{"3"}, {"0", "5"}, {"7", "el", "7"}}));
    EXPECT_EQ(scanner._get_software_version("not-installed"), VersionMap{});
    // The require name is plain text: its "." matches no other character.
    EXPECT_EQ(scanner._get_software_provide_require_version("hostlib", "demo.api"),
              (VersionMap{{}, {"1"}, {}}));
    // A require name spelled as an rpm option finds nothing.
    EXPECT_EQ(scanner._get_software_provide_require_version("hostlib", "--version"), VersionMap{});
    EXPECT_EQ(scanner._get_software_provide_require_version("hostlib", "absent"), VersionMap{});
}

// Names from package data reach rpm as names, never as options: one that spells an
// option which evaluates a macro runs nothing and is answered as an unknown name.
TEST_F(HostRoad, NamesThatLookLikeOptionsRunNothing) {
    testkit::TempDir dir;
    const std::string marker = (dir / "ran").string();
    // If rpm evaluated this macro, the marker file would appear; its absence proves nothing ran.
    const std::string evaluating = "--eval=%(touch " + marker + ")";
    EXPECT_EQ(on_host(evaluating), "");
    EXPECT_EQ(on_host(evaluating + " >= 1"), "");
    EXPECT_EQ(scanner._get_software_version(evaluating), VersionMap{});
    EXPECT_EQ(scanner._get_software_provide_require_version(evaluating, "demo(api)"), VersionMap{});
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The sound names still answer.
    EXPECT_EQ(on_host("demo(api) >= 1.9"), "hostlib-2.0-1.noarch");
    EXPECT_EQ(scanner._get_software_provide_require_version("hostlib", "demo(api)"),
              (VersionMap{{}, {"1", "5"}, {}}));
}

class KnowledgeBaseRoad : public ::testing::Test {
  protected:
    // Every test here resolves against the sample knowledge base installed fresh by SetUp.
    void SetUp() override { testkit::install_sample_kb_and_check(); }
    BinpkgNeedsScanner scanner;

    std::string resolve(const std::string& require, bool source) const {
        return scanner.get_software(scanner.parse_require(require), "rpm_require", source);
    }
};

TEST_F(KnowledgeBaseRoad, ChoosesTheFirstSatisfyingCandidateOrTheOnlyOne) {
    struct Case {
        std::string require;
        bool source;
        std::string package;
    };
    const Case cases[] = {
        {"kblib >= 1.1", true, "kblib-1.1-2.el7.noarch.rpm"},
        {"kblib > 5", true, ""},
        {"kblib != 1.0", true, ""},
        {"kbshell(abi) >= 4.0", true, "kbshell-4.2.46-34.el7.noarch.rpm"},
        // One candidate is taken without looking at its version.
        {"kbshell(abi) < 1", false, "kbshell-5.1-2.nv6.noarch.rpm"},
        {"nothing-provides-this", false, ""},
        {"nothing-provides-this >= 1", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.require, c.source), c.package) << c.require;
}

TEST_F(KnowledgeBaseRoad, AnalyseRecordsBothSidesAheadOfEarlierRecords) {
    NestedReliantRecord earlier({.name = "earlier"});
    std::vector<NestedReliantRecord> result{earlier};
    // Surrounding spaces are trimmed from the first require. The two rpmlib-style entries produce
    // no record, so four inputs yield two new records, which come before the one earlier record.
    auto records =
        scanner.analyse("rpm_require",
                        {"  kbshell(abi) >= 4.0 ", "rpmlib(CompressedFileNames) <= 3.0.4-1",
                         "x-rpmlib(y)", "nothing-here"},
                        result);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "kbshell(abi) >= 4.0");
    EXPECT_EQ(records[0].dep_type, "rpm_require");
    EXPECT_EQ(records[0].src_package, "kbshell-4.2.46-34.el7.noarch.rpm");
    EXPECT_EQ(records[0].target_package, "kbshell-5.1-2.nv6.noarch.rpm");
    // Nothing found stays empty on both sides, so the record counts it as missing.
    EXPECT_EQ(records[1].name, "nothing-here");
    EXPECT_EQ(records[1].src_package, "");
    EXPECT_EQ(records[1].target_package, "");
    EXPECT_EQ(records[1].generate_dict()["conclusion"], "missing");
    EXPECT_EQ(records[2].name, "earlier");
    // The caller's vector is left untouched; analyse returns a new one.
    EXPECT_EQ(result.size(), 1u);

    // Empty input returns only the earlier records.
    EXPECT_EQ(scanner.analyse("rpm_require", {}, result).size(), 1u);
}

TEST_F(HostRoad, BuildRequireTypesResolveTheSourceOnThisHost) {
    testkit::install_sample_kb_and_check();
    // A type containing "spec" is recorded as build_require, and its source side is looked up on
    // this host with ".rpm" appended to the package.
    auto records =
        scanner.analyse("rpm_require_spec_xTrue", {"demo(api) >= 1.0", "kbshell(abi)"}, {});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].dep_type, "build_require");
    EXPECT_EQ(records[0].src_package, "hostlib-2.0-1.noarch.rpm");
    EXPECT_EQ(records[0].target_package, "");
    // Not installed here, though the source distribution's knowledge base knows it.
    EXPECT_EQ(records[1].src_package, "");
    EXPECT_EQ(records[1].target_package, "kbshell-5.1-2.nv6.noarch.rpm");

    // Without "spec" the type is recorded as plain rpm_require, yet the "True" suffix still sends
    // the source lookup to the host.
    auto other = scanner.analyse("rpm_require_xTrue", {"demo(api)"}, {});
    EXPECT_EQ(other[0].dep_type, "rpm_require");
    EXPECT_EQ(other[0].src_package, "hostlib-2.0-1.noarch.rpm");
    // The destination side never asks the host.
    EXPECT_EQ(scanner.get_software(scanner.parse_require("demo(api)"), kHostType, false), "");
}

}  // namespace
}  // namespace vorn::binpkg_needs_scanner
