#include "vorn/migration_audit/collect/pkg_harvest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"

namespace vorn::pkg_harvest {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// A few installed packages whose outputs test the block cutting: a description with a
// colon and the marker text, a package with no provides of its own beyond its name, and
// one with versioned provides and a file require.
class PkgHarvestWorld : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testkit::TempDir>();
        db_ = std::make_unique<testkit::PrivateRpmDb>();
        std::vector<testkit::RpmSpec> specs = {
            {.name = "base",
             .version = "2.5",
             .epoch = "1",
             .provides = {"basecap = 2.5-1", "libbase.so.1()(64bit)"},
             .files = {{"/opt/vt/base/tool", "#!/bin/sh\n"}}},
            {.name = "app",
             .description = "Notes: see also\nhere ######base is only text",
             .requires_ = {"basecap >= 2.0", "libbase.so.1()(64bit)", "/opt/vt/base/tool",
                           "missingcap"}},
            {.name = "tail", .version = "3", .requires_ = {"basecap >= 3", "base"}},
        };
        db_->install(testkit::build_rpms(dir_->path(), specs));
        fs::create_directories("/opt/vt/base");
        testkit::write_file("/opt/vt/base/tool", "#!/bin/sh\n");
    }
    static void TearDownTestSuite() {
        db_.reset();
        dir_.reset();
    }

    static inline std::unique_ptr<testkit::TempDir> dir_;
    static inline std::unique_ptr<testkit::PrivateRpmDb> db_;
};

TEST_F(PkgHarvestWorld, BlocksFollowTheirPackagesAcrossSlices) {
    PkgHarvest harvest;
    harvest.rpm_list = {"app-1.0-1.noarch", "ghost-1-1.noarch", "base-2.5-1.noarch",
                        "tail-3-1.noarch"};
    for (std::size_t slice : {1, 2, 3, 200}) {
        const RpmQueryResult result = harvest._run_rpm_cmd({"-qi"}, slice);
        ASSERT_EQ(result.size(), 3u) << slice;
        const auto& app = result.at("app-1.0-1.noarch");
        EXPECT_THAT(app, testing::Contains("Name        : app")) << slice;
        EXPECT_THAT(app, testing::Contains("here ######base is only text")) << slice;
        EXPECT_THAT(app, testing::Not(testing::Contains(testing::HasSubstr("ghost")))) << slice;
        EXPECT_THAT(result.at("base-2.5-1.noarch"), testing::Contains("Epoch       : 1")) << slice;
        EXPECT_FALSE(result.contains("ghost-1-1.noarch"));
    }
    harvest.rpm_list = {"base-2.5-1.noarch", "base-2.5-1.noarch"};
    EXPECT_THAT(harvest._run_rpm_cmd({"-q", "--conflicts"}, 1).at("base-2.5-1.noarch"), IsEmpty());
    harvest.rpm_list.clear();
    EXPECT_TRUE(harvest._run_rpm_cmd({"-qR"}, 200).empty());
}

TEST_F(PkgHarvestWorld, RequiresResolveWithoutProvideIndex) {
    PkgHarvest harvest;
    for (const std::string name : {"app-1.0-1.noarch", "tail-3-1.noarch"}) {
        harvest.rpm_list.push_back(name);
        harvest.pkg_harvest_result.insert_or_assign(name, PkgHarvestRecord(name));
    }
    harvest._get_rpm_requires();
    const auto& app = harvest.pkg_harvest_result.at("app-1.0-1.noarch").rpm_requires();
    EXPECT_EQ(app.at("basecap >= 2.0"), "base-2.5-1.noarch");
    EXPECT_EQ(app.at("libbase.so.1()(64bit)"), "base-2.5-1.noarch");
    EXPECT_EQ(app.at("/opt/vt/base/tool"), "base-2.5-1.noarch");
    EXPECT_EQ(app.at("missingcap"), "");
    for (const auto& [require, package] : app.items())
        EXPECT_FALSE(require.starts_with("rpmlib(")) << require;
    // A single candidate is taken without a version test.
    const auto& tail = harvest.pkg_harvest_result.at("tail-3-1.noarch").rpm_requires();
    EXPECT_EQ(tail.at("basecap >= 3"), "base-2.5-1.noarch");
    EXPECT_EQ(harvest.harvest_safekeep_record.rpm_require_pkg_name_map.at("missingcap"), "");

    harvest._get_require_pkg();
    harvest._set_provide_pkg();
    EXPECT_THAT(harvest.pkg_harvest_result.at("app-1.0-1.noarch").require_pkg(),
                ElementsAre("base-2.5-1.noarch"));
}

TEST_F(PkgHarvestWorld, ProvideIndexAndFileOwner) {
    PkgHarvest harvest;
    BinpkgOffers old_offer{.rpm_name = "old"};
    old_offer.version = PkgHarvest::_parse_version("1.0");
    BinpkgOffers new_offer{.rpm_name = "new"};
    new_offer.version = PkgHarvest::_parse_version("1:2.0-3");
    harvest.binpkg_offers.insert_or_assign("cap", {old_offer, new_offer});

    EXPECT_EQ(harvest._search_require_by_provide("cap"), "old");
    EXPECT_EQ(harvest._search_require_by_provide("cap >= 1:1.5"), "new");
    EXPECT_EQ(harvest._search_require_by_provide("cap > 5:0"), "");
    EXPECT_EQ(harvest._search_require_by_provide("other"), "");
    EXPECT_EQ(PkgHarvest::_search_require_by_file("/opt/vt/base/tool"), "base-2.5-1.noarch");
    EXPECT_EQ(PkgHarvest::_search_require_by_file("/opt/vt/absent"), "");
    // The owner answer for a file no package owns repeats the path.
    testkit::write_file("/opt/vt/loose", "");
    EXPECT_EQ(PkgHarvest::_search_require_by_file("/opt/vt/loose"), "");
    // With an index, the file owner answers before the live query.
    EXPECT_EQ(harvest._collect_rpm_require("/opt/vt/base/tool"), "base-2.5-1.noarch");
    EXPECT_EQ(harvest._collect_rpm_require("cap > 5:0"), "");
}

TEST(PkgHarvestElfFiles, PathsHoldingColonsAreKeptWhole) {
    testkit::TempDir dir;
    testkit::write_file(dir / "main.c", "int main(void) { return 0; }\n");
    testkit::shell("gcc -o '" + (dir / "app").string() + "' '" + (dir / "main.c").string() + "'");
    // A colon in a folder, a known path followed by ": ", a name ending in a colon, and a
    // text file whose name reads like the description of an ELF file.
    const std::vector<std::string> elf_files = {
        (dir / "app").string(), (dir / "a:b" / "app").string(), (dir / "app: x").string(),
        (dir / "tail:").string()};
    for (const auto& path : elf_files) {
        fs::create_directories(fs::path(path).parent_path());
        if (path != elf_files[0]) fs::copy_file(elf_files[0], path);
    }
    const std::string lookalike =
        (dir / "t: ELF 64-bit LSB executable, dynamically linked").string();
    testkit::write_file(lookalike, "text\n");

    PkgHarvestRecord record("app-1-1.x86_64");
    std::vector<std::string> files = elf_files;
    files.push_back(lookalike);
    files.push_back((dir / "main.c").string());
    record.add_files(files);
    EXPECT_THAT(PkgHarvest::_find_elf_files(record), testing::UnorderedElementsAreArray(elf_files));
}

TEST(PkgHarvestVersions, RulesOfTheSoftwareAnalysis) {
    const Json v = PkgHarvest::_parse_require("libfoo >= 1:2.3-4");
    EXPECT_EQ(v, Json({{"epoch", {"1"}}, {"version", {"2", "3"}}, {"release", {"4"}}}));
    EXPECT_EQ(PkgHarvest::_parse_require("bare-name"), BinpkgOffers::empty_version());
    EXPECT_THAT(PkgHarvest::_split_version("0"), IsEmpty());
    const Json a = PkgHarvest::_parse_version("1.0");
    const Json b = PkgHarvest::_parse_version("1.0-1");
    EXPECT_FALSE(PkgHarvest::_compare_version(a, "=", b));
    EXPECT_TRUE(PkgHarvest::_compare_version(a, "<", b));
    EXPECT_FALSE(PkgHarvest::_compare_version(a, "!=", b));
    EXPECT_FALSE(PkgHarvest::_compare_version(a, "", b));
    EXPECT_FALSE(PkgHarvest::_compare_version(BinpkgOffers::empty_version(), "=",
                                              BinpkgOffers::empty_version()));
    EXPECT_EQ(PkgHarvest::_compare_single_version("10", ">", "9"), std::make_pair(false, true));
    const RequireParts parts = PkgHarvest::split_require("a (b or c) >= 2");
    EXPECT_EQ(parts.name, "a (b or c)");
    EXPECT_EQ(parts.symbol, ">=");
}

}  // namespace
}  // namespace vorn::pkg_harvest
