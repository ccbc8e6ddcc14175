#include "vorn/migration_audit/collect/pkg_harvest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "collect_testing.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "testkit/waiting_child.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/marked_batch.hpp"
#include "vorn/migration_audit/collect/pkg_harvest/unowned_markers.hpp"
#include "vorn/migration_audit/component/command.hpp"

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
            // Two owners of one file, two providers of one capability at different versions.
            {.name = "twin",
             .version = "3",
             .provides = {"twincap = 3"},
             .files = {{"/opt/vt/shared", "same\n"}}},
            {.name = "twin-old",
             .provides = {"twincap = 1"},
             .files = {{"/opt/vt/shared", "same\n"}}},
            {.name = "wide",
             .requires_ = {"/opt/vt/base/tool", "/opt/vt/shared", "/opt/vt/loose", "/opt/vt/gone",
                           "twincap >= 2", "twincap", "basecap >= 9", "missingcap",
                           "libbase.so.1()(64bit)", "tail"}},
        };
        db_->install(testkit::build_rpms(dir_->path(), specs));
        fs::create_directories("/opt/vt/base");
        testkit::write_file("/opt/vt/base/tool", "#!/bin/sh\n");
        testkit::write_file("/opt/vt/shared", "same\n");
        testkit::write_file("/opt/vt/loose", "");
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

// The rpm runs of one kind while work runs, counted by a logging wrapper first on PATH.
template <typename Work>
std::vector<std::string> rpm_runs(Work work) {
    collect_testing::FakePrograms wrappers;
    const std::string real = runtime::strip(testkit::shell("command -v rpm"));
    wrappers.add("rpm", "echo \"$*\" >> " + wrappers.log_path() + "\nexec " + real + " \"$@\"\n");
    work();
    if (!fs::exists(wrappers.log_path())) return {};
    return runtime::split(runtime::strip(testkit::read_file(wrappers.log_path())), "\n");
}

std::size_t runs_of(const std::vector<std::string>& runs, const std::string& options) {
    return std::count_if(runs.begin(), runs.end(),
                         [&](const std::string& run) { return run.starts_with(options + " "); });
}

// Resolved together, the requires get the answers and the memo that resolving each alone
// gives, with and without the provide index; the owner and provider queries run once
// for all of them instead of once per require.
TEST_F(PkgHarvestWorld, RequiresResolvedTogetherAnswerAsEachAlone) {
    const std::string wide = "wide-1.0-1.noarch";
    BinpkgOffers base_offer{.rpm_name = "base-2.5-1.noarch"};
    base_offer.version = PkgHarvest::_parse_version("1:2.5-1");
    for (const bool with_index : {false, true}) {
        PkgHarvest together;
        together.rpm_list = {wide, "app-1.0-1.noarch"};
        for (const std::string& name : together.rpm_list)
            together.pkg_harvest_result.insert_or_assign(name, PkgHarvestRecord(name));
        PkgHarvest alone;
        if (with_index) {
            together.binpkg_offers.insert_or_assign("basecap", {base_offer});
            alone.binpkg_offers.insert_or_assign("basecap", {base_offer});
        }
        const auto runs = rpm_runs([&] { together._get_rpm_requires(); });
        EXPECT_EQ(runs_of(runs, "-qf"), with_index ? 1u : 0u) << with_index;
        EXPECT_EQ(runs_of(runs, "-q --whatprovides"), 1u) << with_index;

        std::size_t requires_seen = 0;
        for (const std::string& name : together.rpm_list) {
            for (const auto& [require, package] :
                 together.pkg_harvest_result.at(name).rpm_requires().items()) {
                EXPECT_EQ(package, alone._collect_rpm_require(require)) << require;
                ++requires_seen;
            }
        }
        EXPECT_EQ(requires_seen, 14u);
        EXPECT_EQ(together.harvest_safekeep_record.rpm_require_pkg_name_map,
                  alone.harvest_safekeep_record.rpm_require_pkg_name_map);
        const auto& answers = together.pkg_harvest_result.at(wide).rpm_requires();
        EXPECT_THAT(answers.at("/opt/vt/shared"), testing::StartsWith("twin-"));
        EXPECT_EQ(answers.at("/opt/vt/loose"), "");
        EXPECT_EQ(answers.at("/opt/vt/gone"), "");
        EXPECT_EQ(answers.at("twincap >= 2"), "twin-3-1.noarch");
        EXPECT_EQ(answers.at("basecap >= 9"), "base-2.5-1.noarch");
    }
}

// Whatever the items, each answer is the output of the query about that item alone: in
// one run, across runs, and when the markers cannot be matched and each item is asked
// alone.
TEST_F(PkgHarvestWorld, MarkedBatchCutsTheOutputPerItem) {
    const auto alone = [](const std::vector<std::string>& query, const std::string& item) {
        std::vector<std::string> argv = {"rpm"};
        argv.insert(argv.end(), query.begin(), query.end());
        argv.insert(argv.end(), {"--", item});
        return command::Command::run_single_cmd(argv);
    };
    testkit::TempDir marks;
    for (int k = 0; k < 3; ++k) testkit::write_file(marks / std::to_string(k), "");
    const auto owner_mark = [&](std::size_t k) { return (marks / std::to_string(k)).string(); };
    const auto absent_mark = [&](std::size_t k) {
        return (marks / "absent").string() + std::to_string(k);
    };
    const auto capability_mark = [](std::size_t k) { return "######none-" + std::to_string(k); };
    struct Case {
        std::vector<std::string> query;
        std::function<std::string(std::size_t)> marker;
        std::vector<std::string> items;
    };
    const std::vector<std::string> paths = {"/opt/vt/shared", "/opt/vt/loose", "/opt/vt/gone",
                                            "/opt/vt/base/tool", "-opt"};
    const std::vector<std::string> capabilities = {"twincap", "missingcap", "-dashcap",
                                                   "/opt/vt/base/tool", "basecap"};
    const std::vector<Case> cases = {
        {{"-qf"}, owner_mark, paths},
        {{"-qf"}, absent_mark, paths},  // no marker line: each item alone
        {{"-q", "--whatprovides"}, capability_mark, capabilities},
        {{"-q", "--whatprovides"}, owner_mark, capabilities},  // markers answered otherwise
    };
    for (const Case& c : cases) {
        for (std::size_t slice : {1, 2, 3}) {
            const auto answers = run_marked_batch({c.query, c.marker, slice}, c.items);
            ASSERT_EQ(answers.size(), c.items.size());
            for (std::size_t i = 0; i < c.items.size(); ++i)
                EXPECT_EQ(answers[i], alone(c.query, c.items[i])) << c.items[i] << " " << slice;
        }
    }
    EXPECT_THAT(run_marked_batch({{"-qf"}, owner_mark, 3}, {}), IsEmpty());
}

// rpm lists the providers of a capability in the order they were installed: here the
// 32-bit library first.
TEST(PkgHarvestProviders, PreferTheRequiringPackagesArchitecture) {
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    const std::vector<testkit::RpmSpec> specs = {
        {.name = "mylib", .version = "2.17", .arch = "i686", .provides = {"mycap = 2.17"}},
        {.name = "mylib", .version = "2.17", .arch = "x86_64", .provides = {"mycap = 2.17"}},
        {.name = "mydata", .version = "2.17", .provides = {"mycap = 2.17"}},
        {.name = "app64", .arch = "x86_64", .requires_ = {"mycap >= 2.17"}},
        {.name = "app32", .arch = "i686", .requires_ = {"mycap >= 2.17"}},
        {.name = "appnoarch", .requires_ = {"mycap >= 2.17"}},
    };
    db.install(testkit::build_rpms(dir.path(), specs));
    PkgHarvest harvest;
    for (const auto& spec : {specs[3], specs[5], specs[4]}) {
        harvest.rpm_list.push_back(spec.full_name());
        harvest.pkg_harvest_result.insert_or_assign(spec.full_name(),
                                                    PkgHarvestRecord(spec.full_name()));
    }
    harvest._get_rpm_requires();
    const auto provider_of = [&](const testkit::RpmSpec& spec) {
        return harvest.pkg_harvest_result.at(spec.full_name()).rpm_requires().at("mycap >= 2.17");
    };
    EXPECT_EQ(provider_of(specs[3]), "mylib-2.17-1.x86_64");
    EXPECT_EQ(provider_of(specs[4]), "mylib-2.17-1.i686");
    EXPECT_EQ(provider_of(specs[5]), "mydata-2.17-1.noarch");
    // With no provider of its own architecture, a noarch one comes before the rest.
    db.erase({"mylib-2.17-1.x86_64"});
    PkgHarvest again;
    EXPECT_EQ(again._collect_rpm_require("mycap >= 2.17", "x86_64"), "mydata-2.17-1.noarch");
}

TEST(PkgHarvestVersions, RulesOfTheSoftwareAnalysis) {
    // The parts, and the fields as written, which the comparison reads.
    const Json v = PkgHarvest::_parse_require("libfoo >= 1:2.3-4");
    EXPECT_EQ(v, Json({{"epoch", {"1"}},
                       {"version", {"2", "3"}},
                       {"release", {"4"}},
                       {"written", {{"epoch", "1"}, {"version", "2.3"}, {"release", "4"}}}}));
    EXPECT_EQ(PkgHarvest::_parse_require("bare-name"), BinpkgOffers::empty_version());
    EXPECT_THAT(PkgHarvest::_split_version("0"), IsEmpty());
    const Json a = PkgHarvest::_parse_version("1.0");
    const Json b = PkgHarvest::_parse_version("1.0-1");
    // As RPM matches: a provide without release stands for every release of its version.
    EXPECT_TRUE(PkgHarvest::_compare_version(a, "=", b));
    EXPECT_TRUE(PkgHarvest::_compare_version(a, "<", b));
    EXPECT_FALSE(PkgHarvest::_compare_version(a, "!=", b));
    EXPECT_TRUE(PkgHarvest::_compare_version(a, "", b));
    EXPECT_FALSE(PkgHarvest::_compare_version(b, "<", a));
    // A release "0" and a tilde, which the parts alone lose.
    EXPECT_TRUE(PkgHarvest::_compare_version(PkgHarvest::_parse_version("2.36-9"), ">",
                                             PkgHarvest::_parse_require("libc6 > 2.36-0")));
    EXPECT_TRUE(PkgHarvest::_compare_version(PkgHarvest::_parse_version("72.1-3"),
                                             ">=", PkgHarvest::_parse_version("72.1~rc-1")));
    EXPECT_EQ(PkgHarvest::_compare_single_version("10", ">", "9"), std::make_pair(false, true));
    const RequireParts parts = PkgHarvest::split_require("a (b or c) >= 2");
    EXPECT_EQ(parts.name, "a (b or c)");
    EXPECT_EQ(parts.symbol, ">=");
}

// The owner query's marker folder of a run killed outright stays in the temporary
// directory until a later run removes it; the folders of runs still going, this run's
// and one without a lock file stay.
TEST(UnownedMarkers, ALaterRunRemovesOnlyTheMarkersOfRunsKilledOutright) {
    testkit::TempDir tmp;
    const testkit::ScopedEnv tmpdir("TMPDIR", tmp.str());
    const auto folders = [&] {
        std::set<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tmp.path())) found.insert(entry.path());
        return found;
    };
    const auto markers = [] { return std::make_shared<UnownedMarkers>(3); };
    testkit::WaitingChild killed(markers);
    const std::set<fs::path> killed_folder = folders();
    ASSERT_EQ(killed_folder.size(), 1u);
    killed.kill();
    testkit::WaitingChild going(markers);
    const UnownedMarkers own(3);
    fs::create_directories(tmp / "vorn-owner-marks-older");
    ASSERT_EQ(folders().size(), 4u);

    EXPECT_EQ(remove_abandoned_unowned_markers(), 1);
    EXPECT_FALSE(fs::exists(*killed_folder.begin()));
    EXPECT_EQ(folders().size(), 3u);
    EXPECT_TRUE(fs::exists(own.path(2)));
}

}  // namespace
}  // namespace vorn::pkg_harvest
