#include "vorn/migration_audit/migration_audit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collect/collect_testing.hpp"
#include "testkit/launcher_run.hpp"
#include "testkit/repo_fixture.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/required_programs.hpp"
#include "vorn/migration_audit/tool/route_builder.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/text.hpp"
#include "vorn/runtime/uuid.hpp"

namespace vorn::migration_audit {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using runtime::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const std::string kSource = "centos7.9";  // the sample knowledge base's distributions
const std::string kDest = "Norvane6.2-LTS";
const std::string kPackages = configs::MIGRATION_AUDIT_HARVEST;
const std::string kCompat = configs::COMPACT_COLLECT;
const std::string kHardware = configs::HARDWARE_COLLECT;

// What the log says the checks do when the knowledge base lacks the run's distributions.
const std::string kWithoutIt =
    "; the package check runs without that database, the business-software check stops; ";

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<fs::path> entries_of(const fs::path& dir) {
    std::vector<fs::path> entries;
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry.path());
    }
    return entries;
}

// What one collection folder of a test archive holds.
struct CollectionSpec {
    std::string folder;  // relative to the archive's top; "" for the top itself
    std::vector<std::string> kinds;
    std::string os_name = kSource;
    std::string arch;  // "" keeps the collected one
    std::string uuid = runtime::uuid1();
    bool packages = true;
    bool hardware = false;
    std::string packages_text;  // the collection result file; "" for the real collection's
};

// The upgrade check's setting: the sample knowledge base installed where the run reads
// it, the hardware compatibility lists, and one real collection of two installed
// packages from a private rpm database, whose result file the test archives carry.
class MigrationAuditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        fs::create_directories(configs::DATABASE_PATH);
        fs::copy(VORN_SAMPLE_KB, configs::DATABASE_PATH, fs::copy_options::recursive);
        // The business-software check reads the standard-library list an installation writes.
        fs::create_directories(fs::path(configs::CONFIG_PATH) / "python");
        fs::copy_file(testkit::built_stdlib_list(),
                      fs::path(configs::CONFIG_PATH) / "python" / "stdlib");
        const fs::path lists = fs::path(configs::CONFIG_PATH) / "compatibility";
        testkit::write_file(lists / "compat_card_en.json", "[]");
        testkit::write_file(lists / "compat_server_en.json", "[]");

        collect_testing::FakePrograms programs;
        programs.add_yum();
        db_.install(repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
        migration_audit_harvest::MigrationAuditHarvest harvest;
        harvest.collect();
        const fs::path unpacked = scratch_ / "real";
        fs::create_directories(unpacked);
        testkit::shell("tar -xzf '" + harvest.archive_path() + "' -C '" + unpacked.string() + "'");
        const fs::path folder = unpacked / harvest.task_name();
        pkg_result_ = testkit::read_file(folder / "pkg_harvest_result.json");
        real_base_info_ = utils::load_json_file((folder / "base_info.json").string());
        // Later runs must show whether they collected anything themselves.
        fs::remove_all(fs::path(configs::OUTPUT_DIR) / configs::COLLECT);
    }

    // A real tar.gz holding the given collection folders, in the order given.
    fs::path archive(const std::vector<CollectionSpec>& collections,
                     const std::string& name = "collect.tar.gz") {
        const fs::path tree = scratch_ / ("tree-" + runtime::uuid1());
        for (const auto& spec : collections) {
            const fs::path folder = spec.folder.empty() ? tree : tree / spec.folder;
            Json base_info = real_base_info_;
            base_info["collect_type"] = spec.kinds;
            base_info["uuid"] = spec.uuid;
            base_info["os_name"] = spec.os_name;
            if (!spec.arch.empty()) base_info["arch"] = spec.arch;
            testkit::write_file(folder / "base_info.json", base_info.dump(4));
            if (spec.packages) {
                testkit::write_file(folder / "pkg_harvest_result.json",
                                    spec.packages_text.empty() ? pkg_result_ : spec.packages_text);
            }
            if (spec.hardware)
                testkit::write_file(folder / "hardware_collect_result.json", hardware_json());
        }
        const fs::path path = scratch_ / name;
        testkit::shell("tar -czf '" + path.string() + "' -C '" + tree.string() + "' .");
        return path;
    }

    static std::string hardware_json() {
        const fs::path machine = testkit::fixtures_dir() / "hardware" / "dell-poweredge-r230";
        Json result = {
            {"dmidecode", runtime::splitlines(testkit::read_file(machine / "dmidecode.txt"))},
            {"machine_type", Json::array({"none"})},
            {"lscpu", runtime::splitlines(testkit::read_file(machine / "lscpu.txt"))},
            {"lspci_nvvv", Json::array()}};
        return result.dump(4);
    }

    static MigrationAudit offline(const fs::path& archive_path,
                                  MigrationAuditOptions options = {}) {
        options.other_os_data = archive_path.string();
        if (options.target_os_name.empty()) options.target_os_name = kDest;
        return MigrationAudit(options);
    }

    static fs::path result_dir(const std::string& uuid) {
        return fs::path(MigrationAudit::output_dir()) / uuid;
    }

    testkit::TempDir scratch_;
    testkit::PrivateRpmDb db_;
    std::string pkg_result_;
    Json real_base_info_;
};

// The source distribution is the first candidate whose knowledge base exists: the
// launcher's name, then the collected one; when none has one the run says so and goes on.
TEST_F(MigrationAuditTest, SourceDistributionCandidates) {
    struct Case {
        std::string os_name_option;
        std::string collected;
        std::vector<std::string> candidates;
        std::string used;  // "" for none
    };
    const std::vector<Case> cases = {
        {kSource, "debian12", {kSource, "debian12"}, kSource},
        {"nosuch7", kSource, {"nosuch7", kSource}, kSource},
        {"", "nosuch7", {"nosuch7"}, ""},
        {"nosuch7", "debian12", {"nosuch7", "debian12"}, ""},
        {"", "", {""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os_name_option + " / " + c.collected);
        const auto path =
            archive({{.kinds = {kHardware}, .os_name = c.collected, .hardware = true}});
        testkit::LogCapture log;
        auto audit = offline(path, {.os_name = c.os_name_option});
        audit.run();
        EXPECT_EQ(audit.src_os_name_candidates, c.candidates);
        const auto warnings = log.at(Level::WARNING);
        const std::string warning =
            "database for " + runtime::list_repr(c.candidates) + " not exists";
        if (c.used.empty()) {
            EXPECT_FALSE(audit.src_os_name_used);
            EXPECT_THAT(warnings, Contains(warning));
            EXPECT_THAT(log.at(Level::INFO), Not(Contains(HasSubstr("src_os_name "))));
            const std::string gap = "the knowledge base in " + configs::DATABASE_PATH +
                                    " has no database for the source distribution (tried " +
                                    runtime::list_repr(c.candidates) +
                                    "); it holds databases for Norvane6.2-LTS, centos7.9 (x86_64)";
            EXPECT_EQ(audit.knowledge_base_gap, gap);
            EXPECT_THAT(warnings, Contains(gap + kWithoutIt +
                                           "install the knowledge base or name a distribution "
                                           "it holds with --os-name"));
        } else {
            EXPECT_EQ(audit.src_os_name_used, c.used);
            EXPECT_THAT(warnings, Not(Contains(HasSubstr("database for"))));
            EXPECT_EQ(audit.knowledge_base_gap, "");
            EXPECT_THAT(log.at(Level::INFO), Contains("src_os_name               :" + c.used));
            EXPECT_EQ(shared_trait::shared_trait.src_os_name, c.used);
        }
        // The checks of the listed kinds run in every case; the hardware check reads no
        // knowledge base, so its run never missed one.
        EXPECT_THAT(audit.checks_run, ElementsAre(kHardware));
        EXPECT_FALSE(audit.checks_missed_knowledge_base());
        EXPECT_TRUE(fs::exists(result_dir(audit.src_base_info->uuid()) /
                               ("hw_compat-" + audit.src_base_info->uuid() + ".json")));
    }
}

// A knowledge base without the destination's database does not stop the run: the
// candidates are tried as ever and the gap logged, the warning names the destination (not
// the source) with the distributions the knowledge base does hold, and every listed check
// runs; the package check makes its plan from the repositories alone.
TEST_F(MigrationAuditTest, UnknownDestinationIsNamedAndTheChecksRun) {
    const std::string kb = "the knowledge base in " + configs::DATABASE_PATH;
    const std::string holds = kb + " holds databases for Norvane6.2-LTS, centos7.9 (x86_64)";
    const std::string advice =
        "install the knowledge base or name a distribution it holds with --target-os-name";
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    struct Case {
        std::vector<std::string> kinds;
        std::string target;
        bool empty_knowledge_base;
        std::string gap;
    };
    const std::vector<Case> cases = {
        {{kHardware, kPackages},
         "Nosuch9",
         false,
         "--target-os-name \"Nosuch9\" is unknown: " + holds},
        {{kPackages},
         kDest,
         true,
         "--target-os-name \"" + kDest + "\" is unknown: " + kb +
             " holds databases for no distribution (x86_64)"},
        {{kHardware}, "", false, "--target-os-name is missing: " + holds},
        {{kHardware}, "Nosuch9", false, "--target-os-name \"Nosuch9\" is unknown: " + holds},
    };
    const fs::path aside = fs::path(configs::DATABASE_PATH).parent_path() / "kb-aside";
    for (const auto& c : cases) {
        SCOPED_TRACE(runtime::join(c.kinds, ",") + " / " + c.target);
        if (c.empty_knowledge_base) {
            fs::rename(configs::DATABASE_PATH, aside);
            fs::create_directories(configs::DATABASE_PATH);
        }
        // What an earlier run configured: the failing attempts overwrite only what they
        // reach before the destination's lookup fails.
        shared_trait::shared_trait.src_os_name = "earlier";
        shared_trait::shared_trait.target_os_primary_path = "earlier";
        const CollectionSpec spec{.kinds = c.kinds, .hardware = true};
        testkit::LogCapture log;
        MigrationAudit audit({.repo_sources = "file://" + repo.string(),
                              .other_os_data = archive({spec}).string(),
                              .target_os_name = c.target,
                              .os_name = kSource});
        audit.run();

        const bool packages = std::find(c.kinds.begin(), c.kinds.end(), kPackages) != c.kinds.end();
        const bool hardware = std::find(c.kinds.begin(), c.kinds.end(), kHardware) != c.kinds.end();
        std::vector<std::string> expected_checks;
        if (packages) expected_checks.push_back(kPackages);
        if (hardware) expected_checks.push_back(kHardware);
        EXPECT_EQ(audit.checks_run, expected_checks);
        EXPECT_EQ(audit.knowledge_base_gap, c.gap);
        EXPECT_EQ(audit.knowledge_base_advice, advice);
        const auto warnings = log.at(Level::WARNING);
        EXPECT_THAT(warnings,
                    Contains("database for ['" + kSource + "', '" + kSource + "'] not exists"));
        EXPECT_THAT(warnings, Contains(c.gap + kWithoutIt + advice));
        EXPECT_FALSE(audit.src_os_name_used);
        EXPECT_EQ(shared_trait::shared_trait.src_os_name, kSource);
        EXPECT_EQ(shared_trait::shared_trait.target_os_name, c.target);
        EXPECT_EQ(shared_trait::shared_trait.target_os_primary_path, "earlier");
        EXPECT_EQ(audit.checks_missed_knowledge_base(), packages);
        if (packages) {
            const fs::path result = result_dir(spec.uuid) / ("check_result-" + spec.uuid + ".json");
            ASSERT_TRUE(fs::exists(result));
            const Json check_result = utils::load_json_file(result.string());
            EXPECT_EQ(check_result.at("src_to_dest_pkg").size(), 2u) << check_result.dump(2);
        }
        if (c.empty_knowledge_base) {
            fs::remove_all(configs::DATABASE_PATH);
            fs::rename(aside, configs::DATABASE_PATH);
        }
    }
}

// The business-software check cannot run without the knowledge base: it ends the run with
// the first file it lacks, as the log announced, and writes no report.
TEST_F(MigrationAuditTest, WithoutTheKnowledgeBaseTheBusinessSoftwareCheckStops) {
    const CollectionSpec spec{.kinds = {kCompat}};
    testkit::LogCapture log;
    auto audit = offline(archive({spec}), {.target_os_name = "Nosuch9"});
    try {
        audit.run();
        FAIL() << "the business-software check ran without its knowledge base";
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()),
                  configs::DATABASE_PATH + "/Nosuch9/Nosuch9.json is not exist");
    }
    EXPECT_THAT(log.at(Level::WARNING),
                Contains(audit.knowledge_base_gap + kWithoutIt + audit.knowledge_base_advice));
    EXPECT_THAT(audit.checks_run, IsEmpty());
}

// The closing warning about a missing source knowledge base concerns only the checks that
// read it.
TEST(MigrationAuditKnowledgeBase, MissedOnlyByChecksThatReadIt) {
    struct Case {
        std::vector<std::string> checks_run;
        std::optional<std::string> used;
        bool missed;
    };
    const std::vector<Case> cases = {
        {{kHardware}, std::nullopt, false},     {{}, std::nullopt, false},
        {{kPackages}, std::nullopt, true},      {{kCompat, kHardware}, std::nullopt, true},
        {{kPackages, kCompat}, kSource, false},
    };
    for (const auto& c : cases) {
        MigrationAudit audit;
        audit.checks_run = c.checks_run;
        audit.src_os_name_used = c.used;
        EXPECT_EQ(audit.checks_missed_knowledge_base(), c.missed)
            << runtime::join(c.checks_run, ",");
    }
}

// The programs a run starts follow its options: collecting here or unpacking an archive,
// and fetching metadata (wget only for network addresses) when sources are given.
TEST(MigrationAuditPrograms, FollowTheOptions) {
    using namespace required_programs;
    const auto joined = [](std::vector<std::vector<std::string>> lists) {
        std::vector<std::string> all;
        for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
        return all;
    };
    auto without_wget = REPOSITORY_METADATA;
    std::erase(without_wget, std::string("wget"));
    struct Case {
        MigrationAuditOptions options;
        std::vector<std::string> programs;
    };
    const std::vector<Case> cases = {
        {{}, COMPAT_COLLECTION},
        {{.repo_sources = "http://h/r"}, joined({FULL_COLLECTION, REPOSITORY_METADATA})},
        {{.repo_sources = "file:///r, https://h/r"},
         joined({FULL_COLLECTION, REPOSITORY_METADATA})},
        {{.repo_sources = "file:///r"}, joined({FULL_COLLECTION, without_wget})},
        {{.other_os_data = "c.tar.gz"}, OFFLINE_ARCHIVE},
        {{.repo_sources = "/srv/meta", .other_os_data = "c.tar.gz"},
         joined({OFFLINE_ARCHIVE, without_wget})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MigrationAudit(c.options).programs_needed(), c.programs)
            << c.options.repo_sources << " / " << c.options.other_os_data;
    }
}

// The programs named up front are those the run starts: with only them on PATH the
// upgrade check of an archive and that of this system (collected now) go through against
// a network repository (bzip2 databases) and a local one (gzip databases); and the check
// of an archive, which has no use for a program it could do without, fails without any
// one of them.
TEST_F(MigrationAuditTest, TheProgramsNamedAreThoseTheRunStarts) {
    const auto rpms = repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"});
    repo_test::make_repo(scratch_ / "served" / "bz2", rpms);
    repo_test::make_repo(scratch_ / "gz", rpms, "--compress-type=gz");
    repo_test::HttpServer server(scratch_ / "served");
    const std::string sources = server.url("bz2") + ",file://" + (scratch_ / "gz").string();
    // PATH holding the named programs but one; yum, which Debian lacks, only notes its call.
    const auto path_of = [](const std::vector<std::string>& named, const std::string& removed,
                            const fs::path& bin) {
        for (const auto& program : named) {
            if (program == removed) continue;
            if (program == "yum") {
                testkit::write_file(
                    bin / "yum", "#!/bin/sh\necho \"$*\" >> " + (bin / "yum.log").string() + "\n");
                fs::permissions(bin / "yum", fs::perms::owner_all);
                continue;
            }
            const std::string found = runtime::strip(testkit::shell("command -v " + program));
            fs::create_symlink(found, bin / program);
        }
        return bin.string();
    };
    struct Case {
        std::string label;
        bool collect_here;
        bool each_needed;
    };
    const std::vector<Case> cases = {{"archive", false, true}, {"this system", true, false}};
    for (const auto& c : cases) {
        const auto make = [&] {
            MigrationAuditOptions options{.repo_sources = sources, .os_name = kSource};
            return c.collect_here ? MigrationAudit(options)
                                  : offline(archive({{.kinds = {kPackages}}}), options);
        };
        const std::vector<std::string> named = make().programs_needed();
        std::vector<std::string> removals = {""};  // "" keeps every named program
        if (c.each_needed) removals.insert(removals.end(), named.begin(), named.end());
        for (const auto& removed : removals) {
            SCOPED_TRACE(c.label + " without " + removed);
            testkit::TempDir bin;
            auto audit = make();
            const testkit::ScopedEnv path("PATH", path_of(named, removed, bin.path()));
            if (removed.empty()) {
                EXPECT_NO_THROW(audit.run());
                EXPECT_THAT(audit.checks_run, ElementsAre(kPackages));
            } else {
                EXPECT_ANY_THROW(audit.run());
                EXPECT_THAT(audit.checks_run, IsEmpty());
            }
        }
    }
}

// The settings lines and the log file, tagged with the archive's run identifier.
TEST_F(MigrationAuditTest, LogsTheSettingsIntoTheRunsLogFile) {
    const CollectionSpec spec{.kinds = {}};
    const auto path = archive({spec});
    testkit::LogCapture log;
    auto audit =
        offline(path, {.repo_sources = "http://127.0.0.1:1/repo", .business_packages = "b1,b2"});
    audit.run();
    const auto info = log.at(Level::INFO);
    EXPECT_THAT(info, Contains("start checking ..."));
    EXPECT_THAT(info, Contains("migration audit for " + spec.uuid));
    EXPECT_THAT(info, Contains("target_os_name            :" + kDest));
    EXPECT_THAT(info, Contains("offline collect data path :" + path.string()));
    EXPECT_THAT(info, Contains("repo sources              :http://127.0.0.1:1/repo"));
    EXPECT_THAT(info, Contains("reserved packages         :"));
    EXPECT_THAT(info, Contains("business packages         :b1,b2"));
    EXPECT_THAT(info, Contains("relationship file path    :"));
    const auto log_file = testkit::read_file(fs::path(configs::LOG_DIR) / "migration-audit.log");
    EXPECT_THAT(log_file, HasSubstr(" - UUID:" + spec.uuid +
                                    " - INFO - src_os_name               :" + kSource));
}

// Archive paths: the suffix is tested on the option's text and leaves the unpack folder
// behind; a missing archive names its resolved path; a tilde means the home folder.
TEST_F(MigrationAuditTest, ArchivePaths) {
    const auto before = entries_of(route_builder::RouteBuilder::data_dir());
    try {
        offline("~/collect.tgz").run();
        FAIL() << "a .tgz archive was accepted";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "Data ~/collect.tgz error");
    }
    const auto after = entries_of(route_builder::RouteBuilder::data_dir());
    ASSERT_EQ(after.size(), before.size() + 1);
    for (const auto& entry : after) {
        if (std::find(before.begin(), before.end(), entry) != before.end()) continue;
        EXPECT_TRUE(fs::is_empty(entry));
        EXPECT_EQ(mode_of(entry), configs::DIR_MODE);
    }

    const auto cwd = fs::current_path();
    fs::current_path(scratch_.path());
    try {
        offline("missing/../gone.tar.gz").run();
        FAIL() << "a missing archive was accepted";
    } catch (const BaseCustomException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "File " + (scratch_ / "gone.tar.gz").string() + " not exists");
    }
    fs::current_path(cwd);

    const CollectionSpec spec{.kinds = {}};
    fs::rename(archive({spec}), db_.home() / "mine.tar.gz");  // HOME is the private database's
    auto audit = offline("~/mine.tar.gz");
    audit.run();
    EXPECT_EQ(audit.src_base_info->uuid(), spec.uuid);

    // Another user's home, known to the directory service but not to /etc/passwd.
    const CollectionSpec theirs{.kinds = {}};
    testkit::add_directory_account("dirkid", scratch_ / "dirkid");
    fs::create_directories(scratch_ / "dirkid");
    fs::rename(archive({theirs}), scratch_ / "dirkid" / "theirs.tar.gz");
    auto other = offline("~dirkid/theirs.tar.gz");
    other.run();
    EXPECT_EQ(other.src_base_info->uuid(), theirs.uuid);
}

// Where the files lie in the archive: nested folders are searched, the first match of
// each file counts (a folder's own files before its sub-folders), and each file is
// searched on its own.
TEST_F(MigrationAuditTest, FindsTheCollectionFilesInTheArchive) {
    const CollectionSpec nested{.folder = "a/b/collect-x", .kinds = {}};
    auto audit = offline(archive({nested}));
    audit.run();
    EXPECT_EQ(audit.src_base_info->uuid(), nested.uuid);
    EXPECT_EQ(audit.src_collect_results.size(), 2u);

    const CollectionSpec top{.kinds = {}, .packages = false};
    const CollectionSpec below{.folder = "deeper/collect-y", .kinds = {}};
    auto two = offline(archive({top, below}));
    two.run();
    EXPECT_EQ(two.src_base_info->uuid(), top.uuid);
    EXPECT_EQ(two.src_collect_results.size(), 2u);  // only the deeper folder has one

    const CollectionSpec empty{.kinds = {}, .packages = false};
    auto none = offline(archive({empty}));
    none.run();
    EXPECT_TRUE(none.src_collect_results.empty());
    EXPECT_FALSE(none.src_hardware_results);
}

TEST_F(MigrationAuditTest, ArchiveWithoutBaseInformationIsRefused) {
    testkit::write_file(scratch_ / "t/pkg_harvest_result.json", pkg_result_);
    testkit::shell("tar -czf '" + (scratch_ / "nobase.tar.gz").string() + "' -C '" +
                   (scratch_ / "t").string() + "' .");
    EXPECT_THROW(offline(scratch_ / "nobase.tar.gz").run(), BaseCustomException);
    EXPECT_FALSE(fs::exists(MigrationAudit::debug_dir()));
}

// Distribution and architecture names become folders of the knowledge-base paths: one
// that would climb out of the knowledge base is refused before any check runs.
TEST_F(MigrationAuditTest, NamesThatLeaveTheKnowledgeBaseAreRefused) {
    // An escaped knowledge base that the names below would reach.
    const fs::path escaped = fs::path(configs::DATABASE_PATH).parent_path() / "evilkb";
    fs::copy(fs::path(configs::DATABASE_PATH) / kSource, escaped, fs::copy_options::recursive);
    const std::string climb = "../evilkb";
    const struct {
        std::string label;
        MigrationAuditOptions options;
        CollectionSpec collection;
    } cases[] = {
        {"--os-name", {.os_name = climb}, {.kinds = {}}},
        {"--os-name", {.os_name = "../../../../tmp/evilkb"}, {.kinds = {}}},
        {"--target-os-name", {.target_os_name = ".."}, {.kinds = {}}},
        {"--target-os-name", {.target_os_name = kDest + "/../" + kDest}, {.kinds = {}}},
        {"the collected os_name", {}, {.kinds = {}, .os_name = climb}},
        {"the collected arch", {}, {.kinds = {}, .arch = "../../" + kSource + "/x86_64"}},
        {"the collected arch", {}, {.kinds = {}, .arch = "."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto audit = offline(archive({c.collection}), c.options);
        try {
            audit.run();
            ADD_FAILURE() << "the name was taken";
        } catch (const BaseCustomException& e) {
            EXPECT_THAT(e.what(), testing::StartsWith(c.label + " \""));
            EXPECT_THAT(e.what(), HasSubstr("is refused"));
        }
        EXPECT_THAT(audit.checks_run, IsEmpty());
        EXPECT_FALSE(fs::exists(result_dir(c.collection.uuid)));
    }
    // A name that only holds dots is a name like any other.
    auto plain = offline(archive({{.kinds = {}, .os_name = "centos..7"}}));
    EXPECT_NO_THROW(plain.run());
}

// Content of an archive that its readers cannot use is reported against the file, with
// what was expected and what was found, before any check runs.
TEST_F(MigrationAuditTest, BrokenArchiveFilesNameTheFile) {
    Json no_uuid = real_base_info_;
    no_uuid.erase("uuid");
    Json records = Json::parse(pkg_result_);
    const std::string first = records.begin().key();
    records[first].erase("symbols");
    Json wrong_type = Json::parse(pkg_result_);
    wrong_type[first]["symbols"] = "none";
    const std::string deep = "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Collection kinds that choose no check at all, where a list of texts was expected.
    const auto with_kinds = [&](const Json& kinds) {
        Json base_info = real_base_info_;
        base_info["collect_type"] = kinds;
        return base_info.dump();
    };
    const std::string kinds_expected =
        ": expected the key \"collect_type\" to hold a list of collection kinds (texts), found ";
    struct Case {
        std::string file;
        std::string text;
        std::string failure;  // after the file's path in the unpacked archive
    };
    const std::vector<Case> cases = {
        {"base_info.json", no_uuid.dump(),
         ": expected the key \"uuid\" in the top object, found none"},
        {"base_info.json", "{\"uuid\": ", " is not valid JSON: parse error at line 1"},
        {"pkg_harvest_result.json", records.dump(),
         ": expected the key \"symbols\" in the record of " + first + ", found none"},
        {"pkg_harvest_result.json", wrong_type.dump(),
         " does not hold what was expected: symbols must be a JSON array, not string"},
        {"hardware_collect_result.json", R"({"lscpu": "one line"})",
         " does not hold what was expected: "},
        // Nested far deeper than any real file: an error, not a crash.
        {"base_info.json", deep,
         " does not hold what was expected: JSON nested deeper than 512 levels"},
        {"pkg_harvest_result.json", deep,
         " does not hold what was expected: JSON nested deeper than 512 levels"},
        {"base_info.json", with_kinds(nullptr), kinds_expected + "null"},
        {"base_info.json", with_kinds(kPackages), kinds_expected + "\"" + kPackages + "\""},
        {"base_info.json", with_kinds(7), kinds_expected + "7"},
        {"base_info.json", with_kinds(Json::array({kPackages, 1})),
         kinds_expected + "[\"" + kPackages + "\",1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.text.substr(0, 60));
        const fs::path tree = scratch_ / ("broken-" + runtime::uuid1());
        testkit::write_file(tree / "c" / "base_info.json", real_base_info_.dump());
        testkit::write_file(tree / "c" / "pkg_harvest_result.json", pkg_result_);
        testkit::write_file(tree / "c" / c.file, c.text);
        const fs::path path = scratch_ / "broken.tar.gz";
        testkit::shell("tar -czf '" + path.string() + "' -C '" + tree.string() + "' .");
        auto audit = offline(path);
        try {
            audit.run();
            ADD_FAILURE() << "a broken archive was accepted";
        } catch (const BaseCustomException& e) {
            const std::string text = e.what();
            const std::string expected = "/c/" + c.file + c.failure;
            EXPECT_NE(text.find(expected), std::string::npos) << text;
            EXPECT_TRUE(text.starts_with(audit.unpack_dir)) << text;
            EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
        }
        EXPECT_THAT(audit.checks_run, IsEmpty());
    }
}

// A field that records of the archive lack stays absent: a check that never reads it runs
// to its result, and a check that does read it fails, naming the file, the package and
// the field, before it writes a result.
TEST_F(MigrationAuditTest, RecordFieldsMissingFromTheArchive) {
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    repo_test::HttpServer server(repo);
    const Json collected = Json::parse(pkg_result_);
    ASSERT_EQ(collected.size(), 2u);
    const std::string second = std::next(collected.begin()).key();
    struct Case {
        std::string kind;
        std::vector<std::string> removed;
        // "": the fields go from every record and the check runs to its result; otherwise
        // they go from the second record only, and the check fails on this one.
        std::string read_key;
    };
    const std::vector<Case> cases = {
        {kPackages, {"python_import"}, ""},
        {kPackages,
         {"python_import", "so_requires", "core_paths", "shell_command", "rpm_recommends",
          "package_source"},
         ""},
        {kCompat,
         {"src_pkg_name", "pkg_info", "binpkg_offers", "rpm_conflicts", "files", "core_paths",
          "require_pkg", "provide_pkg", "shell_command", "rpm_recommends", "package_source"},
         ""},
        {kPackages, {"files"}, "files"},
        {kPackages, {"pkg_info"}, "pkg_info"},
        {kCompat, {"python_import"}, "python_import"},
        {kCompat, {"so_requires"}, "so_requires"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind + " without " + runtime::join(c.removed, ", "));
        Json records = collected;
        for (auto& [name, record] : records.items()) {
            if (!c.read_key.empty() && name != second) continue;
            for (const auto& field : c.removed) record.erase(field);
        }
        const CollectionSpec spec{
            .folder = "c", .kinds = {c.kind}, .packages_text = records.dump()};
        auto audit = offline(archive({spec}), {.repo_sources = server.url()});
        const fs::path check_result =
            result_dir(spec.uuid) / ("check_result-" + spec.uuid + ".json");
        if (c.read_key.empty()) {
            audit.run();
            EXPECT_THAT(audit.checks_run, ElementsAre(c.kind));
            // Absent, not filled in with an empty value.
            for (const auto& [name, record] : audit.src_collect_results)
                for (const auto& field : c.removed) EXPECT_FALSE(record.has_field(field)) << field;
            if (c.kind == kPackages) EXPECT_TRUE(fs::exists(check_result));
            continue;
        }
        try {
            audit.run();
            ADD_FAILURE() << "the check read no " << c.read_key;
        } catch (const BaseCustomException& e) {
            EXPECT_EQ(std::string(e.what()),
                      (fs::path(audit.unpack_dir) / "c" / "pkg_harvest_result.json").string() +
                          ": expected the key \"" + c.read_key + "\" in the record of " + second +
                          ", found none");
        }
        EXPECT_EQ(audit.src_collect_results.size(), 2u);
        EXPECT_THAT(audit.checks_run, IsEmpty());
        EXPECT_FALSE(fs::exists(check_result));
    }
}

// A hardware result never reaches the package checks as a package collection: each check
// reads the data of its own kind, and a hardware check without hardware data is skipped.
TEST_F(MigrationAuditTest, EachCheckGetsTheDataOfItsKind) {
    const CollectionSpec both{.kinds = {kCompat, kHardware}, .hardware = true};
    auto audit = offline(archive({both}), {.os_name = kSource});
    audit.run();
    EXPECT_EQ(audit.src_collect_results.size(), 2u);
    ASSERT_TRUE(audit.src_hardware_results);
    EXPECT_FALSE(audit.src_hardware_results->dmidecode().empty());
    EXPECT_THAT(audit.checks_run, ElementsAre(kCompat, kHardware));

    const CollectionSpec hardware_only{
        .kinds = {kCompat, kHardware}, .packages = false, .hardware = true};
    auto only = offline(archive({hardware_only}));
    only.run();
    EXPECT_TRUE(only.src_collect_results.empty());
    EXPECT_THAT(only.checks_run, ElementsAre(kCompat, kHardware));

    const CollectionSpec no_hardware{.kinds = {kHardware}};
    testkit::LogCapture log;
    auto skipped = offline(archive({no_hardware}));
    skipped.run();
    EXPECT_THAT(skipped.checks_run, IsEmpty());
    EXPECT_THAT(log.at(Level::WARNING), Contains(HasSubstr("the hardware check is skipped")));
    EXPECT_FALSE(fs::exists(result_dir(no_hardware.uuid)));
}

// The kinds decide which checks run, in a fixed order; the modes of both audit trees
// are applied at the end, and the debug tree exists only for the package check.
TEST_F(MigrationAuditTest, KindsChooseTheChecksAndTheTreesGetTheirModes) {
    const fs::path stale = fs::path(MigrationAudit::output_dir()) / "older/result.json";
    testkit::write_file(stale, "{}");
    fs::permissions(stale, fs::perms::all);
    fs::permissions(stale.parent_path(), fs::perms::all);

    const CollectionSpec none{.kinds = {}};
    auto idle = offline(archive({none}));
    idle.run();
    EXPECT_THAT(idle.checks_run, IsEmpty());
    EXPECT_FALSE(fs::exists(MigrationAudit::debug_dir()));
    EXPECT_EQ(mode_of(stale), configs::FILE_MODE);
    EXPECT_EQ(mode_of(stale.parent_path()), configs::DIR_MODE);
    EXPECT_EQ(mode_of(MigrationAudit::output_dir()), configs::DIR_MODE);

    // The repository the package check reads: real RPMs, served on 127.0.0.1.
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    repo_test::HttpServer server(repo);
    const CollectionSpec all{.kinds = {kHardware, kCompat, kPackages}, .hardware = true};
    auto audit = offline(archive({all}), {.repo_sources = server.url()});
    audit.run();
    EXPECT_THAT(audit.checks_run, ElementsAre(kPackages, kCompat, kHardware));
    EXPECT_EQ(mode_of(MigrationAudit::debug_dir()), configs::DIR_MODE);
    const fs::path hw_result = result_dir(all.uuid) / ("hw_compat-" + all.uuid + ".json");
    EXPECT_EQ(mode_of(hw_result), configs::FILE_MODE);
    EXPECT_EQ(mode_of(result_dir(all.uuid)), configs::DIR_MODE);
    EXPECT_THAT(audit.result_paths(), Contains(hw_result.string()));
}

// The archive wins over repository sources: nothing is collected, and the sources are
// still logged and handed on.
TEST_F(MigrationAuditTest, ArchiveAndRepositorySourcesTogether) {
    const CollectionSpec none{.kinds = {}};
    testkit::LogCapture log;
    auto audit = offline(archive({none}), {.repo_sources = "http://127.0.0.1:1/r"});
    audit.run();
    EXPECT_FALSE(fs::exists(fs::path(configs::OUTPUT_DIR) / configs::COLLECT));
    EXPECT_EQ(audit.collect_archive_path, "");
    EXPECT_THAT(log.at(Level::INFO), Contains("repo sources              :http://127.0.0.1:1/r"));
}

// A password in a repository address reaches no log line, no terminal line and no command
// line of a program the run starts, whichever component handles the address, in a run
// that succeeds and in one that fails, also when it holds characters that addresses
// reserve; the metadata map that stores the address keeps it, in a file only root and its
// group read.
TEST_F(MigrationAuditTest, APasswordInTheRepositoryAddressIsShownNowhereButWhereItIsStored) {
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    ASSERT_NE(binary_dir, nullptr);
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    const std::string secret = "S3cr/et#PW?1";
    const fs::path record = scratch_ / "requests.jsonl";
    repo_test::HttpServer server(repo, {.credentials = "alice:" + secret, .record = record});
    const std::string served = "http://alice:" + secret + "@" + server.url().substr(7);
    const std::string unreachable = "http://alice:" + secret + "@127.0.0.1:1/none";
    const CollectionSpec spec{.kinds = {kPackages}};
    const fs::path path = archive({spec});
    const auto run = [&](const std::string& address) {
        return testkit::shell(std::string(binary_dir) + "/bin/vorn -v audit --other-os-data '" +
                              path.string() + "' --repo-sources '" + address +
                              "' --target-os-name " + kDest + "; echo \"exit status $?\"");
    };
    // The failed run first: a run fetches the metadata anew and would leave none.
    const std::string failed = run(unreachable);
    EXPECT_THAT(failed, HasSubstr("alice:******@127.0.0.1:1/none"));
    EXPECT_THAT(failed, HasSubstr("exit status 1"));
    const std::string succeeded = run(served);
    EXPECT_THAT(succeeded, HasSubstr("INFO: repo sources              :http://alice:******@"));
    EXPECT_THAT(succeeded, HasSubstr("checks run: " + kPackages));
    const auto pieces = repo_test::password_pieces(secret);
    for (const auto& console : {succeeded, failed})
        for (const auto& piece : pieces) EXPECT_THAT(console, Not(HasSubstr(piece)));
    // As any local user sees the programs that fetched, while they were connected.
    const auto requests = runtime::splitlines(testkit::read_file(record));
    EXPECT_FALSE(requests.empty());
    for (const auto& line : requests) {
        const Json request = Json::parse(line);
        EXPECT_EQ(request.at("argv").at(0), "wget");
        for (const auto& piece : pieces)
            EXPECT_THAT(request.at("argv").dump(), Not(HasSubstr(piece)));
    }

    std::size_t log_files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(configs::LOG_DIR)) {
        if (!entry.is_regular_file()) continue;
        ++log_files;
        const std::string text = testkit::read_file(entry.path());
        for (const auto& piece : pieces) EXPECT_THAT(text, Not(HasSubstr(piece))) << entry.path();
        if (entry.path().filename() == "migration-audit.log") {
            EXPECT_THAT(text, HasSubstr("repo sources              :http://alice:******@"));
        }
    }
    EXPECT_GT(log_files, 0u);

    // The download addresses of the packages to upgrade keep the address as given.
    const fs::path check_result = result_dir(spec.uuid) / ("check_result-" + spec.uuid + ".json");
    EXPECT_THAT(testkit::read_file(check_result), HasSubstr("\"http://alice:" + secret + "@"));

    std::vector<fs::path> maps;
    for (const auto& entry : fs::recursive_directory_iterator(MigrationAudit::debug_dir()))
        if (entry.path().filename() == "url_path.json") maps.push_back(entry.path());
    ASSERT_FALSE(maps.empty());
    for (const auto& map : maps) {
        EXPECT_THAT(testkit::read_file(map), HasSubstr("alice:" + secret + "@")) << map;
        EXPECT_EQ(mode_of(map), configs::FILE_MODE) << map;
        for (fs::path folder = map.parent_path();
             folder.string().size() > configs::OUTPUT_DIR.size(); folder = folder.parent_path())
            EXPECT_EQ(mode_of(folder), configs::DIR_MODE) << folder;
    }
}

// Without any option the compatibility collection of nothing runs on this system: only
// the collected distribution name is tried, and the collection leaves its archive.
TEST_F(MigrationAuditTest, NoOptionsCollectsTheCompatibilityDataOfNothing) {
    testkit::LogCapture log;
    MigrationAudit audit;
    // This machine's own distribution has no knowledge base, so the business-software
    // check that the compatibility collection asks for stops the run at its first step.
    EXPECT_THROW(audit.run(), BaseCustomException);
    EXPECT_EQ(audit.src_base_info->collect_type(), Json::array({kCompat}));
    EXPECT_EQ(audit.src_os_name_candidates.size(), 1u);
    EXPECT_THAT(audit.checks_run, IsEmpty());
    EXPECT_TRUE(fs::exists(audit.collect_archive_path));
    EXPECT_THAT(audit.result_paths(), Contains(audit.collect_archive_path));
    EXPECT_THAT(log.at(Level::INFO), Contains("offline collect data path :"));
}

constexpr std::uintmax_t kMiB = 1 << 20;

std::uintmax_t bytes_below(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file(error)) bytes += entry.file_size(error);
    return bytes;
}

// The entries below the work folder whose names begin with prefix.
std::set<fs::path> work_entries(const std::string& prefix) {
    std::set<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(configs::WORK_DIR, error))
        if (entry.path().filename().string().starts_with(prefix)) found.insert(entry.path());
    return found;
}

// Waits until the condition holds while the launcher runs; false when it ended first.
bool while_running(testkit::LauncherProcess& launcher, const std::function<bool()>& holds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!holds()) {
        if (!launcher.running() || std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Ctrl-C while the destination repository's database downloads: the launcher ends by the
// signal, and the partial database goes with it.
TEST_F(MigrationAuditTest, ASignalDuringTheMetadataFetchLeavesNoPartialDatabase) {
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    // The primary database made large (and sparse), so that its download takes a minute.
    fs::resize_file(repo_test::repodata_file(repo, "primary.sqlite"), 1024 * kMiB);
    repo_test::HttpServer server(repo, {.bytes_per_second = 20 * kMiB});
    const CollectionSpec spec{.kinds = {kPackages}};
    const fs::path path = archive({spec});
    const std::uintmax_t before = bytes_below("/opt");

    testkit::LauncherProcess launcher({"audit", "--other-os-data", path.string(), "--repo-sources",
                                       server.url(), "--target-os-name", kDest});
    const fs::path dest_data = fs::path(MigrationAudit::debug_dir()) / spec.uuid / "dest_data";
    ASSERT_TRUE(while_running(launcher, [&] { return bytes_below(dest_data) >= 8 * kMiB; }))
        << launcher.output();
    ::kill(launcher.pid(), SIGINT);
    const int status = launcher.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << launcher.output();
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::uintmax_t after = bytes_below("/opt");
    EXPECT_LT(after, before + 2 * kMiB) << (after - before) / kMiB << " MiB left";
    EXPECT_THAT(work_entries("_tmp_"), IsEmpty());
}

// A run killed outright (kill -9 of it and its children, the out-of-memory killer) while
// it unpacks an archive leaves its temporary folder; the next run removes it. The folder
// of a run still going stays through that, and that run removes it itself at its end.
TEST_F(MigrationAuditTest, ARunRemovesTheTemporaryFoldersOfRunsKilledOutrightOnly) {
    const CollectionSpec none{.kinds = {}};
    const fs::path small = archive({none}, "small.tar.gz");
    // An archive whose unpacking takes a while: half a gigabyte of zeros beside the data.
    const fs::path tree = scratch_ / "big-tree";
    Json base_info = real_base_info_;
    base_info["collect_type"] = Json::array();
    base_info["uuid"] = runtime::uuid1();
    testkit::write_file(tree / "base_info.json", base_info.dump());
    testkit::shell("head -c 512M /dev/zero > '" + (tree / "filler").string() + "'");
    const fs::path big = scratch_ / "big.tar.gz";
    testkit::shell("tar -I 'gzip -1' -cf '" + big.string() + "' -C '" + tree.string() + "' .");
    fs::remove_all(tree);
    const std::vector<std::string> big_run = {"audit", "--other-os-data", big.string(),
                                              "--target-os-name", kDest};
    // The temporary folder of a launcher that is unpacking now, found among the new ones.
    const auto unpacking = [&](testkit::LauncherProcess& launcher) {
        const std::set<fs::path> known = work_entries("_tmp_");
        fs::path folder;
        const bool caught = while_running(launcher, [&] {
            for (const auto& staging : work_entries(".unpacking-")) {
                const fs::path temporary = staging.parent_path().parent_path();
                if (known.contains(temporary) || bytes_below(staging) < kMiB) continue;
                folder = temporary;
                return true;
            }
            return false;
        });
        EXPECT_TRUE(caught) << "the unpacking ended before it was caught\n" << launcher.output();
        return folder;
    };

    testkit::LauncherProcess going(big_run);
    const fs::path going_folder = unpacking(going);
    ::kill(going.pid(), SIGSTOP);
    testkit::LauncherProcess killed(big_run);
    const fs::path killed_folder = unpacking(killed);
    killed.kill_outright();
    ASSERT_TRUE(fs::exists(killed_folder));
    ASSERT_THAT(work_entries(".unpacking-"), testing::SizeIs(2));

    const auto normal = testkit::run_launcher(
        {"audit", "--other-os-data", small.string(), "--target-os-name", kDest});
    EXPECT_TRUE(WIFEXITED(normal.status) && WEXITSTATUS(normal.status) == 0) << normal.output;
    EXPECT_FALSE(fs::exists(killed_folder));
    EXPECT_TRUE(fs::exists(going_folder));
    EXPECT_THAT(work_entries("_tmp_"), ElementsAre(going_folder));

    ::kill(going.pid(), SIGCONT);
    const int status = going.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << going.output();
    EXPECT_THAT(work_entries("_tmp_"), IsEmpty());
    EXPECT_THAT(work_entries(".unpacking-"), IsEmpty());
}

// With "debug = on" in the user's wget settings, wget prints every request's headers on
// its standard error, which a failed fetch logs and shows: neither the terminal nor a log
// file holds the password, in the clear or in base64, and the log holds what wget said.
TEST_F(MigrationAuditTest, WgetsDebugOutputShowsNoCredentialsOnTheTerminalOrInTheLog) {
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    testkit::write_file(db_.home() / ".wgetrc", "debug = on\n");
    const fs::path path = archive({CollectionSpec{.kinds = {kPackages}}});
    struct Case {
        std::string name;
        std::string password;
        // Where the repository sends each request on, once it let the credentials in.
        std::string other_host;
    };
    const Case cases[] = {
        {"a password the repository refuses", "Wr0ng/PW#1", ""},
        {"another host that asks, after the repository asked", "S3cr/et#PW1", "127.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(configs::LOG_DIR);
        std::optional<repo_test::HttpServer> other;
        if (!c.other_host.empty())
            other.emplace(repo, repo_test::ServeOptions{.credentials = "alice:S3cr/et#PW1",
                                                        .host = c.other_host});
        repo_test::HttpServer server(
            repo, {.credentials = "alice:S3cr/et#PW1",
                   .redirect = other ? runtime::rstrip(other->url(), "/") : std::string()});
        const auto run = testkit::run_launcher(
            {"-v", "audit", "--other-os-data", path.string(), "--repo-sources",
             "http://alice:" + c.password + "@" + server.url().substr(7), "--target-os-name",
             kDest});
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.output;
        std::vector<std::string> secrets = repo_test::password_pieces(c.password);
        secrets.push_back(repo_test::basic_credentials("alice:" + c.password));
        std::map<std::string, std::string> shown = {{"the terminal", run.output}};
        for (const auto& entry : fs::recursive_directory_iterator(configs::LOG_DIR))
            if (entry.is_regular_file())
                shown[entry.path().string()] = testkit::read_file(entry.path());
        for (const auto& [where, text] : shown) {
            for (const auto& secret : secrets) EXPECT_THAT(text, Not(HasSubstr(secret))) << where;
            EXPECT_THAT(text, Not(testing::ContainsRegex("Authorization: Basic [^*]")))
                << where;
        }
        EXPECT_THAT(run.output, HasSubstr("Authorization: Basic ******---request end---"));
        EXPECT_THAT(testkit::read_file(fs::path(configs::LOG_DIR) / "migration-audit.log"),
                    testing::AllOf(HasSubstr("command execute ERROR,Because:"),
                                   HasSubstr("Authorization: Basic ******---request end---"),
                                   HasSubstr("---response begin---")));
    }
}

// kill -9 of a run and its children while wget fetches with a password: no file holds the
// password, and the home folder that wget had, all that the killed run put in the
// temporary directory, goes with the next run, its links without what they lead to.
TEST_F(MigrationAuditTest, WhatARunKilledDuringAPasswordFetchLeftHoldsNoPasswordAndGoes) {
    const fs::path repo = scratch_ / "repo";
    repo_test::make_repo(repo, repo_test::shared_rpms({"drvtest-alpha", "drvtest-beta"}));
    const std::string secret = "S3cr/et#PW?1";
    const fs::path record = scratch_ / "requests.jsonl";
    repo_test::HttpServer server(
        repo, {.credentials = "alice:" + secret, .record = record, .stall = true});
    const fs::path temporary = scratch_ / "tmp";
    fs::create_directory(temporary);
    const testkit::ScopedEnv tmpdir("TMPDIR", temporary.string());
    const CollectionSpec spec{.kinds = {kPackages}};
    const fs::path path = archive({spec});
    // What wget's home links to in the user's own: it stays whatever removes the links.
    const fs::path home = db_.home();
    const std::map<std::string, std::string> own_files = {
        {".wgetrc", "user_agent = vorn-own-settings\n"},
        {".netrc", "machine 127.0.0.1 login alice password OtherPassword\n"},
        {"jar.txt", "# no cookies\n"},
        {"certs/ca.pem", "not a certificate\n"}};
    for (const auto& [name, text] : own_files) testkit::write_file(home / name, text);
    const auto own_files_stay = [&] {
        for (const auto& [name, text] : own_files) {
            EXPECT_TRUE(fs::is_regular_file(home / name)) << name;
            if (fs::is_regular_file(home / name)) EXPECT_EQ(testkit::read_file(home / name), text);
        }
    };

    testkit::LauncherProcess killed({"audit", "--other-os-data", path.string(), "--repo-sources",
                                     "http://alice:" + secret + "@" + server.url().substr(7),
                                     "--target-os-name", kDest});
    // Until wget has been let in with the password.
    ASSERT_TRUE(while_running(killed, [&] {
        return fs::exists(record) && testkit::read_file(record).find("alice:") != std::string::npos;
    })) << killed.output();
    killed.kill_outright();
    // What the run made there, the test's own folders apart.
    const auto run_entries = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(temporary))
            if (!entry.path().filename().string().starts_with("vorn-test-"))
                found.push_back(entry.path());
        return found;
    };
    const std::vector<fs::path> left = run_entries();
    ASSERT_THAT(left, testing::SizeIs(1));
    EXPECT_THAT(left[0].filename().string(), testing::StartsWith("vorn-wget-home-"));
    for (const fs::path tree : {temporary, fs::path("/opt"), fs::path("/var/log")}) {
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (entry.is_symlink() || !entry.is_regular_file()) continue;
            const std::string text = testkit::read_file(entry.path());
            for (const auto& piece : repo_test::password_pieces(secret))
                EXPECT_THAT(text, Not(HasSubstr(piece))) << entry.path();
        }
    }
    own_files_stay();

    const CollectionSpec none{.kinds = {}};
    const auto normal =
        testkit::run_launcher({"audit", "--other-os-data", archive({none}, "small.tar.gz").string(),
                               "--target-os-name", kDest});
    EXPECT_TRUE(WIFEXITED(normal.status) && WEXITSTATUS(normal.status) == 0) << normal.output;
    EXPECT_THAT(run_entries(), IsEmpty());
    own_files_stay();
}

}  // namespace
}  // namespace vorn::migration_audit
