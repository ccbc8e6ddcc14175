#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "bulk_world.hpp"
#include "collect_testing.hpp"
#include "testkit/launcher_run.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/tool/configs.hpp"

namespace vorn::migration_audit_harvest {
namespace {

namespace fs = std::filesystem;
using runtime::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// The whole installed-package collection over a private database: information with
// epochs and colons, files (thousands in one package), versioned provides, requires met
// by the provide index, by a file owner and by nothing, conflicts, the links between the
// packages and the archive that loads back into the same records.
TEST(MigrationAuditHarvest, CollectsEveryInstalledPackageIntoTheArchive) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    collect_testing::FakePrograms programs;
    programs.add_yum();
    db.install(testkit::build_rpms(
        dir.path(), {{.name = "base",
                      .version = "2.5",
                      .epoch = "1",
                      .summary = "base: the tools",
                      .url = "http://example.org:8080/base",
                      .provides = {"basecap = 2.5-1", "libbase.so.1()(64bit)"},
                      .files = {{"/opt/vt/base/tool", "#!/bin/sh\n"}}},
                     {.name = "oldbase", .version = "1.0", .provides = {"basecap = 1.0"}},
                     {.name = "app",
                      .description = "Build Date: none\nsee ###### here",
                      .requires_ = {"basecap >= 2.0", "oldbase", "/opt/vt/base/tool", "missingcap"},
                      .conflicts = {"oldthing < 2"}}}));
    collect_testing::install_big_package(dir.path(), 3000);

    MigrationAuditHarvest harvest;
    harvest.collect();
    EXPECT_EQ(
        testkit::read_file(programs.log_path()),
        "install -y yum-utils\ninstall -y efibootmgr\ninstall -y net-tools\ninstall -y rsync\n"
        "install -y createrepo\ninstall -y yum-priorities\n");
    auto& result = harvest.get_pkg_harvest_result();
    ASSERT_EQ(result.size(), 4u);

    const auto& base = result.at("base-2.5-1.noarch");
    EXPECT_EQ(base.pkg_info().at("Name"), "base");
    EXPECT_EQ(base.pkg_info().at("Epoch"), "1");
    // A value keeps its own colons: only the first one ends the key.
    EXPECT_EQ(base.pkg_info().value("Summary", ""), "base: the tools");
    EXPECT_EQ(base.pkg_info().value("URL", ""), "http://example.org:8080/base");
    EXPECT_THAT(base.binpkg_offers(), Contains("basecap = 2.5-1"));
    EXPECT_THAT(base.files(), ElementsAre("/opt/vt/base/tool"));
    EXPECT_THAT(base.provide_pkg(), ElementsAre("app-1.0-1.noarch"));

    const auto& app = result.at("app-1.0-1.noarch");
    EXPECT_EQ(app.pkg_info().at("Description"), "");
    EXPECT_EQ(app.pkg_info().at("Build Date"), "none");
    EXPECT_THAT(app.files(), IsEmpty());
    EXPECT_THAT(app.rpm_conflicts(), ElementsAre("oldthing < 2"));
    EXPECT_EQ(app.rpm_requires().at("basecap >= 2.0"), "base-2.5-1.noarch");
    EXPECT_EQ(app.rpm_requires().at("oldbase"), "oldbase-1.0-1.noarch");
    // No such file on disk: the live query finds the package that lists it.
    EXPECT_EQ(app.rpm_requires().at("/opt/vt/base/tool"), "base-2.5-1.noarch");
    EXPECT_EQ(app.rpm_requires().at("missingcap"), "");
    EXPECT_THAT(app.require_pkg(),
                UnorderedElementsAre("base-2.5-1.noarch", "oldbase-1.0-1.noarch"));
    EXPECT_EQ(result.at("big-1.0-1.noarch").files().size(), 3001u);  // the directory too

    // The index keeps both providers of a capability in package order, each with its version.
    const auto& offers = harvest.binpkg_offers.at("basecap");
    ASSERT_EQ(offers.size(), 2u);
    // Each version also as the package wrote it, which the comparison reads.
    const Json base_version = {{"epoch", {"1"}},
                               {"version", {"2", "5"}},
                               {"release", {"1"}},
                               {"written", {{"epoch", "1"}, {"version", "2.5"}, {"release", "1"}}}};
    EXPECT_EQ(harvest.binpkg_offers.at("base").front().version, base_version);
    EXPECT_EQ(harvest.binpkg_offers.at("libbase.so.1()(64bit)").front().version, base_version);

    const std::string archive = harvest.archive_path();
    const std::string task = harvest.task_name();
    EXPECT_THAT(collect_testing::archive_members(archive),
                UnorderedElementsAre(task + "/", task + "/base_info.json",
                                     task + "/pkg_harvest_result.json"));
    testkit::TempDir unpacked;
    testkit::shell("tar -xzf '" + archive + "' -C '" + unpacked.str() + "'");
    const auto loaded = pkg_harvest_record::PkgHarvestRecord::load(
        (unpacked / task / "pkg_harvest_result.json").string());
    EXPECT_EQ(pkg_harvest_record::to_json(loaded), pkg_harvest_record::to_json(result));
    const auto info =
        harvest_kind_record::HarvestKindRecord::load((unpacked / task / "base_info.json").string());
    EXPECT_EQ(info.collect_type(), Json::array({"migration-audit-harvest"}));
}

TEST(MigrationAuditHarvest, EmptyDatabaseStillWritesTheArchive) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::PrivateRpmDb db;
    collect_testing::FakePrograms programs;
    programs.add_yum();
    MigrationAuditHarvest harvest;
    harvest.collect();
    EXPECT_TRUE(harvest.get_pkg_harvest_result().empty());
    EXPECT_EQ(testkit::read_file(
                  fs::path(harvest.archive_path()).replace_extension("").replace_extension("") /
                  "pkg_harvest_result.json"),
              "{}");
}

// Ctrl-C, a kill, a dropped session or Ctrl-\ while a program of the collection runs (the
// yum install of the tools, which starts a helper of its own): that program's whole group
// ends with the launcher, the run's temporary folder goes, and the launcher ends by the
// signal.
TEST(MigrationAuditHarvest, ASignalEndsTheRunningProgramsGroupWithTheLauncher) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    collect_testing::FakePrograms programs;
    const std::string group_file = (dir / "group").string();
    const std::pair<std::string, int> signals[] = {
        {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
    const std::vector<std::string> runs[] = {{"collect"},
                                             {"audit", "--repo-sources", "file:///no-such-repo"}};
    for (const auto& [name, signum] : signals) {
        programs.add("yum", "sleep 30 &\necho \"$$ $!\" > " + group_file + "\nkill -s " + name +
                                " $PPID\nwait\n");
        for (const auto& args : runs) {
            SCOPED_TRACE(args[0] + " SIG" + name);
            fs::remove(group_file);
            const auto run = testkit::run_launcher(args);
            ASSERT_TRUE(WIFSIGNALED(run.status)) << run.output;
            EXPECT_EQ(WTERMSIG(run.status), signum);
            const auto ids = runtime::split(runtime::strip(testkit::read_file(group_file)), " ");
            ASSERT_EQ(ids.size(), 2u);
            EXPECT_TRUE(testkit::process_ends(std::stoi(ids[0])));
            EXPECT_TRUE(testkit::process_ends(std::stoi(ids[1])));
            std::vector<std::string> left;
            if (fs::exists(configs::WORK_DIR)) {
                for (const auto& entry : fs::directory_iterator(configs::WORK_DIR))
                    if (entry.path().filename().string().starts_with("_tmp_"))
                        left.push_back(entry.path().string());
            }
            EXPECT_THAT(left, IsEmpty());
        }
    }
}

// SIGINT while the owner query runs over its marker files: their folder goes with the run.
TEST(MigrationAuditHarvest, ASignalTakesTheOwnerQueryMarkersWithTheRun) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::TempDir dir;
    testkit::TempDir tmp;
    testkit::PrivateRpmDb db;
    collect_testing::FakePrograms programs;
    programs.add_yum();
    // Requires of files no package owns: each is asked of the owner query, a thousand
    // paths and markers a run.
    testkit::RpmSpec wide{.name = "wide"};
    for (int i = 0; i < 3000; ++i) {
        wide.requires_.push_back("/opt/unowned/" + std::to_string(i));
        testkit::write_file(wide.requires_.back(), "");
    }
    db.install(testkit::build_rpms(dir.path(), {wide}));
    const testkit::ScopedEnv tmpdir("TMPDIR", tmp.str());
    testkit::LauncherProcess launcher({"collect"});
    // Stopped while the markers exist, so that they are still there when the signal comes.
    fs::path marks;
    while (marks.empty()) {
        ASSERT_TRUE(launcher.running()) << "the owner query ended before it was caught\n"
                                        << launcher.output();
        for (const auto& entry : fs::directory_iterator(tmp.path())) {
            if (!entry.path().filename().string().starts_with("vorn-owner-marks-")) continue;
            if (!fs::exists(entry.path() / "999")) continue;
            ::kill(launcher.pid(), SIGSTOP);
            if (fs::exists(entry.path() / "999")) {
                marks = entry.path();
            } else {
                ::kill(launcher.pid(), SIGCONT);
            }
            break;
        }
    }
    ::kill(launcher.pid(), SIGINT);
    ::kill(launcher.pid(), SIGCONT);
    const int status = launcher.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << launcher.output();
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_FALSE(fs::exists(marks)) << marks;
}

}  // namespace
}  // namespace vorn::migration_audit_harvest
