#include "vorn/migration_audit/migration_bundle_fetcher/migration_bundle_fetcher.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "download_stand_ins.hpp"
#include "testkit/launcher_run.hpp"
#include "testkit/repo_fixture.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/bundle_fetch_audit.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/constants.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/system_exit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::migration_bundle_fetcher {
namespace {

namespace fs = std::filesystem;
using fetcher_constants::REPO_DIR;
using fetcher_constants::UPGRADE_REPO_BACKUP_DIR;
using logger::Level;
using runtime::Json;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

std::vector<std::string> package_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::ostringstream name;
        name << "dl-pkg-" << std::setw(3) << std::setfill('0') << i;
        names.push_back(name.str());
    }
    return names;
}

std::string file_name(const std::string& name) {
    return name + "-1.0-1.noarch.rpm";
}

// The check result, a download directory on a tmpfs of a chosen size, the metadata
// databases, and the system's own repository file in the sandbox's /etc.
class Download : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        fs::remove_all(REPO_DIR);
        testkit::write_file(fs::path(REPO_DIR) / "system.repo", "[system]\nenabled=0\n");
        fs::create_directories(database_dir);
    }

    void mount_download_dir(const std::string& size) {
        fs::create_directories(download_dir);
        ASSERT_EQ(
            ::mount("vorn-download", download_dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()),
            0);
    }

    std::string write_check_result(const std::vector<std::string>& names) {
        Json dest = Json::array();
        for (const auto& name : names) dest.push_back(file_name(name));
        const Json plan = {
            {"src_to_dest_pkg", {{{"src_pkg", "old-1-1.noarch"}, {"dest_pkg", dest}}}}};
        const std::string path = (dir / "check_result.json").string();
        utils::save_data_to_json_file(path, plan);
        return path;
    }

    // A createrepo_c repository of the packages, its primary database unpacked into
    // database_dir, served on 127.0.0.1.
    // folder: where the repository keeps the packages, "Packages" as in a distribution's
    // repository, or "Packages/<letter>" as in others.
    std::vector<fs::path> make_served_repo(const std::vector<std::string>& names,
                                           const std::string& folder = "Packages") {
        const auto rpms = repo_test::shared_rpms(names);
        fs::create_directories(repo_dir / folder);
        for (const auto& rpm : rpms) fs::copy_file(rpm, repo_dir / folder / rpm.filename());
        repo_test::sh(repo_dir, "createrepo_c -q . >/dev/null");
        repo_test::sh(repo_dir, "bzip2 -dc repodata/*-primary.sqlite.bz2 > '" +
                                    (fs::path(database_dir) / "primary.sqlite").string() + "'");
        server = std::make_unique<repo_test::HttpServer>(repo_dir);
        testkit::write_file(upgrade_repo, "[upgrade]\nname=upgrade\nbaseurl=" + server->url("") +
                                              "\nenabled=1\ngpgcheck=0\n");
        return rpms;
    }

    bool download(const std::string& check_result) {
        MigrationBundleFetcher fetcher(check_result, database_dir, upgrade_repo, download_dir);
        return fetcher.pkg_download();
    }

    void expect_repositories_restored() {
        EXPECT_TRUE(fs::exists(fs::path(REPO_DIR) / "system.repo"));
        EXPECT_FALSE(fs::exists(fs::path(REPO_DIR) / "upgrade.repo"));
        EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    }

    testkit::TempDir dir;
    const fs::path repo_dir = dir / "repo";
    const std::string database_dir = (dir / "db").string();
    const std::string upgrade_repo = (dir / "conf" / "upgrade.repo").string();
    const std::string download_dir = "/mnt/vorn-download";
    std::unique_ptr<repo_test::HttpServer> server;
};

TEST_F(Download, TwoHundredPackagesFromALoopbackRepositoryInOneRun) {
    const auto names = package_names(200);
    make_served_repo(names);
    mount_download_dir("6G");
    auto stand_ins = testing_support::DownloadStandIns::with_dnf();
    testkit::LogCapture logs;
    ASSERT_TRUE(download(write_check_result(names)))
        << testing::PrintToString(logs.at(Level::ERROR));
    for (const auto& name : names)
        EXPECT_TRUE(fs::exists(fs::path(download_dir) / file_name(name))) << name;
    EXPECT_EQ(stand_ins.downloader_runs().size(), 1u);
    EXPECT_THAT(logs.at(Level::INFO), Contains("download upgrade pkg success"));
    EXPECT_THAT(logs.at(Level::ERROR), IsEmpty());
    expect_repositories_restored();
}

TEST_F(Download, PackagesGoneFromTheRepositoryAreIsolatedByBisection) {
    const auto names = package_names(40);
    make_served_repo(names);
    for (int i : {3, 17, 31}) fs::remove(repo_dir / "Packages" / file_name(names[i]));
    mount_download_dir("6G");
    auto stand_ins = testing_support::DownloadStandIns::with_dnf();
    testkit::LogCapture logs;
    ASSERT_TRUE(download(write_check_result(names)));
    std::vector<std::string> failures;
    for (const auto& line : logs.at(Level::INFO))
        if (line.find("> download failed: ") != std::string::npos) failures.push_back(line);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_THAT(failures[0],
                testing::StartsWith("['yumdownloader', '--destdir=" + download_dir + "', '--', '" +
                                    names[3] + "-1.0-1.noarch']> download failed: "));
    EXPECT_THAT(logs.at(Level::DEBUG),
                Contains("['" + names[3] + "-1.0-1.noarch', '" + names[17] + "-1.0-1.noarch', '" +
                         names[31] + "-1.0-1.noarch']"));
    EXPECT_GT(stand_ins.downloader_runs().size(), 3u);
    EXPECT_LE(stand_ins.downloader_runs().size(), 2u * names.size() - 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), names[0]), 1);
    expect_repositories_restored();
}

// A check result naming a "package" that reads as an option of the download tool: it
// must reach the tool as a name, which no repository holds, and not as "--urls", which
// would print addresses instead of downloading anything.
TEST_F(Download, NamesThatLookLikeOptionsStayNames) {
    const auto names = package_names(2);
    make_served_repo(names);
    mount_download_dir("6G");
    auto stand_ins = testing_support::DownloadStandIns::with_dnf();
    const Json plan = {
        {"src_to_dest_pkg",
         {{{"src_pkg", "old-1-1.noarch"},
           {"dest_pkg", {file_name(names[0]), "--urls.rpm", file_name(names[1])}}}}}};
    const std::string check_result = (dir / "check_result.json").string();
    utils::save_data_to_json_file(check_result, plan);
    testkit::LogCapture logs;
    ASSERT_TRUE(download(check_result));
    for (const auto& name : names)
        EXPECT_TRUE(fs::exists(fs::path(download_dir) / file_name(name))) << name;
    EXPECT_THAT(logs.at(Level::DEBUG), Contains("['--urls']"));
    expect_repositories_restored();
}

struct LimitCase {
    int failing;
    int silent;
    bool result;
};

// The case's name in the test list; printed as bytes, its padding would differ per build.
void PrintTo(const LimitCase& limits, std::ostream* out) {
    *out << limits.failing << " failing, " << limits.silent << " silent";
}

class DownloadLimits : public Download, public testing::WithParamInterface<LimitCase> {};

TEST_P(DownloadLimits, SingleFailuresAndMissingPackages) {
    const auto [failing_count, silent_count, expected] = GetParam();
    const auto names = package_names(80);
    const std::vector<std::string> full(names.begin(), names.end());
    std::vector<std::string> full_names;
    for (const auto& name : names) full_names.push_back(name + "-1.0-1.noarch");
    const std::vector<std::string> failing(full_names.begin(), full_names.begin() + failing_count);
    const std::vector<std::string> silent(full_names.begin() + 40,
                                          full_names.begin() + 40 + silent_count);
    auto stand_ins = testing_support::DownloadStandIns::scripted(failing, silent);
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    mount_download_dir("6G");
    testkit::LogCapture logs;
    EXPECT_EQ(download(write_check_result(names)), expected);
    const auto errors = logs.at(Level::ERROR);
    const auto limit_lines =
        std::count(errors.begin(), errors.end(),
                   "the number of packages that failed to download exceeds the upper limit");
    if (failing_count >= 20) {
        EXPECT_EQ(limit_lines, failing_count - 19);
        EXPECT_THAT(errors, Contains("download upgrade pkg failed"));
    } else if (failing_count + silent_count > 30) {
        EXPECT_EQ(limit_lines, 1);
    } else {
        EXPECT_EQ(limit_lines, 0);
    }
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "fail to download pkg"), expected ? 0 : 1);
    if (failing_count + silent_count > 0 && failing_count < 20) {
        EXPECT_THAT(logs.at(Level::INFO),
                    Contains(HasSubstr("The following packages were not downloaded: \n")));
    }
    expect_repositories_restored();
}

INSTANTIATE_TEST_SUITE_P(Limits, DownloadLimits,
                         testing::Values(LimitCase{19, 0, true}, LimitCase{20, 0, false},
                                         LimitCase{21, 0, false}, LimitCase{0, 30, true},
                                         LimitCase{0, 31, false}, LimitCase{10, 20, true},
                                         LimitCase{10, 21, false}));

// Every download failing into a download directory that is missing, or is a file: the
// run fails in words, and the server has its own repositories back.
TEST_F(Download, AMissingDownloadDirectoryFailsInWordsAndRestoresTheRepositories) {
    const auto names = package_names(3);
    std::vector<std::string> full_names;
    for (const auto& name : names) full_names.push_back(name + "-1.0-1.noarch");
    auto stand_ins = testing_support::DownloadStandIns::scripted(full_names, {});
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    const std::pair<std::string, bool> cases[] = {{"does not exist", false},
                                                  {"is not a directory", true}};
    for (const auto& [what, as_file] : cases) {
        if (as_file) testkit::write_file(download_dir, "a file");
        testkit::LogCapture logs;
        EXPECT_FALSE(download(write_check_result(names))) << what;
        EXPECT_THAT(logs.at(Level::ERROR), Contains("the download directory " + download_dir + " " +
                                                    what + ": no package was downloaded"));
        expect_repositories_restored();
        EXPECT_FALSE(fs::exists(fs::path(REPO_DIR) / "upgrade.repo"));
    }
}

// Downloads that end without a file: none of the plan is a failure, some of it is
// tolerated; either way the console (warning level) says how many and which.
TEST_F(Download, MissingPackagesAreNamedAndNoneDownloadedIsAFailure) {
    const auto names = package_names(3);
    struct Case {
        std::size_t silent;
        bool result;
        std::string warning;
    };
    const Case cases[] = {
        {3, false,
         "3 of 3 packages were not downloaded: dl-pkg-000-1.0-1.noarch, dl-pkg-001-1.0-1.noarch, "
         "dl-pkg-002-1.0-1.noarch"},
        {1, true, "1 of 3 packages were not downloaded: dl-pkg-000-1.0-1.noarch"},
    };
    mount_download_dir("6G");
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(download_dir)) fs::remove(entry.path());
        std::vector<std::string> silent;
        for (std::size_t i = 0; i < c.silent; ++i) silent.push_back(names[i] + "-1.0-1.noarch");
        auto stand_ins = testing_support::DownloadStandIns::scripted({}, silent);
        testkit::write_file(upgrade_repo, "[upgrade]\n");
        testkit::LogCapture logs;
        EXPECT_EQ(download(write_check_result(names)), c.result) << c.silent;
        EXPECT_THAT(logs.at(Level::WARNING), Contains(c.warning));
        if (!c.result)
            EXPECT_THAT(logs.at(Level::ERROR),
                        Contains("none of the packages of the plan was downloaded"));
        expect_repositories_restored();
    }
}

// Ctrl-C or a kill while yumdownloader runs: the download stops at once, the repositories
// come back, and the process ends with 128 + the signal number.
TEST_F(Download, AnInterruptedDownloadRestoresTheRepositories) {
    const auto names = package_names(3);
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    mount_download_dir("6G");
    const std::pair<std::string, int> cases[] = {{"INT", SIGINT}, {"TERM", SIGTERM}};
    for (const auto& [name, signum] : cases) {
        auto stand_ins = testing_support::DownloadStandIns::signalling(name);
        const auto started = std::chrono::steady_clock::now();
        try {
            download(write_check_result(names));
            ADD_FAILURE() << "SIG" << name << " did not end the download";
        } catch (const runtime::SystemExit& exit) {
            EXPECT_EQ(exit.status(), 128 + signum);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(stand_ins.downloader_runs().size(), 1u);
        expect_repositories_restored();
    }
    // The signals have their default action again.
    struct sigaction action {};
    ::sigaction(SIGINT, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

// The launcher ended by any signal a user, kill or a dropped session sends while
// yumdownloader runs: the repositories come back, the downloader's whole process group
// ends, and the exit status is 128 + the signal number.
TEST_F(Download, EverySignalThatEndsTheLauncherRestoresTheRepositoriesAndEndsTheDownloader) {
    const auto names = package_names(3);
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    mount_download_dir("6G");
    const std::pair<std::string, int> cases[] = {
        {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
    for (const auto& [name, signum] : cases) {
        SCOPED_TRACE("SIG" + name);
        auto stand_ins = testing_support::DownloadStandIns::signalling(name);
        const auto run = testkit::run_launcher(
            {"download", write_check_result(names), database_dir, upgrade_repo, download_dir});
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 128 + signum) << run.output;
        const auto [downloader, helper] = stand_ins.downloader_group();
        EXPECT_TRUE(testkit::process_ends(downloader));
        EXPECT_TRUE(testkit::process_ends(helper));
        expect_repositories_restored();
    }
}

// A signal while yum installs the download tools asks yum to end (TERM, which rpm holds
// back until its transaction is whole) instead of killing it mid-transaction.
TEST_F(Download, ASignalDuringTheToolInstallLetsYumEndItsTransaction) {
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    mount_download_dir("6G");
    auto stand_ins = testing_support::DownloadStandIns::yum_install_signalling("HUP");
    const auto run = testkit::run_launcher({"download", write_check_result(package_names(3)),
                                            database_dir, upgrade_repo, download_dir});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 128 + SIGHUP) << run.output;
    for (int waited = 0; waited < 100 && stand_ins.yum_ended().empty(); ++waited) ::usleep(50'000);
    EXPECT_EQ(stand_ins.yum_ended(), "TERM");
    expect_repositories_restored();
}

// The cache refresh after the restore may wait on unreachable mirrors for close to two
// hours: a signal during it ends it (TERM to its group) and the run, once the repository
// files are back. Each case lists, per makecache run (the switch's, then the restore's),
// the signal that run sends to vorn while it builds slowly, if any; a link that loops,
// named as a package, makes the download's listing of its folder an error.
TEST_F(Download, ASignalDuringTheRefreshAfterTheRestoreEndsTheRefreshAndTheRun) {
    struct Case {
        std::vector<std::string> makecache_signals;
        bool listing_error;
        int status;
    };
    const Case cases[] = {
        // Ctrl-C during the switch's refresh, and again during the restore's.
        {{"INT", "INT"}, false, 128 + SIGINT},
        {{"HUP", "HUP"}, false, 128 + SIGHUP},
        // A signal once the packages are downloaded.
        {{"", "TERM"}, false, 128 + SIGTERM},
        // A signal during the restore that follows an error.
        {{"", "INT"}, true, 128 + SIGINT},
        // One signal: the restore refreshes the cache to its end.
        {{"INT", ""}, false, 128 + SIGINT},
        // None, with and without an error.
        {{"", ""}, false, 0},
        {{"", ""}, true, 1},
    };
    const auto names = package_names(3);
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    mount_download_dir("6G");
    const std::string link = download_dir + "/loop.rpm";
    for (const auto& c : cases) {
        SCOPED_TRACE(runtime::join(c.makecache_signals, "/") +
                     (c.listing_error ? " after an error" : ""));
        for (const auto& entry : fs::directory_iterator(download_dir)) fs::remove(entry.path());
        if (c.listing_error) fs::create_symlink("loop.rpm", link);
        auto stand_ins =
            testing_support::DownloadStandIns::makecache_signalling(c.makecache_signals);
        const auto run = testkit::run_launcher({"-v", "download", write_check_result(names),
                                                database_dir, upgrade_repo, download_dir});
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), c.status) << run.output;
        expect_repositories_restored();
        const bool refresh_ended = !c.makecache_signals.back().empty();
        const auto slow_runs = std::count_if(c.makecache_signals.begin(), c.makecache_signals.end(),
                                             [](const std::string& name) { return !name.empty(); });
        EXPECT_EQ(stand_ins.makecache_endings(), std::vector<std::string>(slow_runs, "TERM"));
        for (const pid_t id : stand_ins.makecache_processes())
            EXPECT_TRUE(testkit::process_ends(id)) << id;
        EXPECT_EQ(
            run.output.find("the package manager's cache was not refreshed") != std::string::npos,
            refresh_ended)
            << run.output;
        EXPECT_EQ(run.output.find("recover the original repo configuration successfully") !=
                      std::string::npos,
                  !refresh_ended)
            << run.output;
        // The error is told whether or not a signal ends the run after it.
        if (c.listing_error) {
            EXPECT_THAT(run.output, HasSubstr(link));
        }
    }
}

// kill -9 (or a power cut) during the download leaves the switch in place. The next run,
// given a repository file of another name, takes back what the killed run put in, and
// then downloads as a sound run does.
TEST_F(Download, ARunAfterAKilledOneUndoesItsSwitchWhateverTheRepositoryFileIsCalled) {
    const auto names = package_names(3);
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    mount_download_dir("6G");
    {
        auto stand_ins = testing_support::DownloadStandIns::signalling("KILL");
        const auto run = testkit::run_launcher(
            {"download", write_check_result(names), database_dir, upgrade_repo, download_dir});
        ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << run.output;
        // Nothing was left to end the downloader.
        ::killpg(stand_ins.downloader_group().first, SIGKILL);
    }
    ASSERT_TRUE(fs::exists(fs::path(REPO_DIR) / "upgrade.repo"));
    ASSERT_TRUE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    const std::string renamed = (dir / "conf" / "norvane-upgrade.repo").string();
    testkit::write_file(renamed, "[norvane-upgrade]\n");
    auto stand_ins = testing_support::DownloadStandIns::scripted({}, {});
    const auto run = testkit::run_launcher(
        {"download", write_check_result(names), database_dir, renamed, download_dir});
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> repo_files;
    for (const auto& entry : fs::directory_iterator(REPO_DIR))
        repo_files.push_back(entry.path().filename().string());
    EXPECT_THAT(repo_files, testing::ElementsAre("system.repo"));
    EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    EXPECT_THAT(stand_ins.downloader_runs(), testing::SizeIs(1));
    for (const auto& name : names)
        EXPECT_TRUE(fs::exists(fs::path(download_dir) / file_name(name)));
}

// A switch left by a killed run is undone before the run's first check, so a run that
// stops there still gives the server its own repositories back.
TEST_F(Download, ARunThatStopsAtItsFirstCheckStillUndoesALeftoverSwitch) {
    fs::remove_all(REPO_DIR);
    testkit::write_file(fs::path(REPO_DIR) / "old-upgrade.repo", "[old-upgrade]\n");
    testkit::write_file(fs::path(UPGRADE_REPO_BACKUP_DIR) / "system.repo", "[system]\n");
    testkit::write_file(fs::path(UPGRADE_REPO_BACKUP_DIR) / ".switched-in-repo-file",
                        "old-upgrade.repo\n");
    utils::save_data_to_json_file((dir / "empty.json").string(), Json::object());
    EXPECT_FALSE(download((dir / "empty.json").string()));
    std::vector<std::string> repo_files;
    for (const auto& entry : fs::directory_iterator(REPO_DIR))
        repo_files.push_back(entry.path().filename().string());
    EXPECT_THAT(repo_files, testing::ElementsAre("system.repo"));
    EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
}

// Without a record the switch was cut short before it copied anything in (or was made
// before switches were recorded): a file of this run's name in the repository folder is
// the copy only when it holds what this run's repository file holds.
TEST_F(Download, AnUnrecordedLeftoverTakesOnlyAnExactCopyOfTheRepositoryFile) {
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    utils::save_data_to_json_file((dir / "empty.json").string(), Json::object());
    for (const std::string content : {"[upgrade]\n", "[not-yet-moved-system-file]\n"}) {
        SCOPED_TRACE(content);
        fs::remove_all(REPO_DIR);
        testkit::write_file(fs::path(REPO_DIR) / "upgrade.repo", content);
        testkit::write_file(fs::path(UPGRADE_REPO_BACKUP_DIR) / "system.repo", "[system]\n");
        EXPECT_FALSE(download((dir / "empty.json").string()));
        EXPECT_TRUE(fs::exists(fs::path(REPO_DIR) / "system.repo"));
        EXPECT_EQ(fs::exists(fs::path(REPO_DIR) / "upgrade.repo"), content != "[upgrade]\n");
        EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    }
}

TEST_F(Download, EmptyPlanEndsBeforeAnythingIsTouched) {
    testkit::LogCapture logs;
    auto stand_ins = testing_support::DownloadStandIns::scripted({}, {});
    utils::save_data_to_json_file((dir / "empty.json").string(), Json::object());
    EXPECT_FALSE(download((dir / "empty.json").string()));
    EXPECT_THAT(logs.at(Level::ERROR), testing::ElementsAre("fail to get download pkg list"));
    EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    EXPECT_THAT(stand_ins.downloader_runs(), IsEmpty());

    testkit::write_file(dir / "broken.json", "{not json");
    try {
        download((dir / "broken.json").string());
        ADD_FAILURE() << "broken JSON was accepted";
    } catch (const BaseCustomException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with((dir / "broken.json").string() +
                                                      " is not valid JSON: parse error at line 1"))
            << e.what();
    }
    utils::save_data_to_json_file((dir / "numbers.json").string(),
                                  Json{{"dest_extra_install_pkg", {1}}});
    try {
        download((dir / "numbers.json").string());
        ADD_FAILURE() << "a package number was accepted";
    } catch (const BaseCustomException& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "numbers.json").string() +
                                             " does not hold what was expected: type must be "
                                             "string, but is number");
    }
}

// The switch moves the whole repository folder away first, so an upgrade repository file
// inside it is refused before anything moves, wherever in the folder and however named.
TEST_F(Download, RepositoryFileInsideTheSwitchedFolderIsRefused) {
    const auto names = package_names(1);
    make_served_repo(names);
    const std::string check_result = write_check_result(names);
    fs::create_directories(dir / "links");
    fs::create_directory_symlink(REPO_DIR, dir / "links" / "repos");
    const std::vector<std::string> inside = {
        (fs::path(REPO_DIR) / "x.repo").string(),
        (fs::path(REPO_DIR) / "sub" / "x.repo").string(),
        (dir / "links" / "repos" / "x.repo").string(),
        REPO_DIR + "/../" + fs::path(REPO_DIR).filename().string() + "/x.repo",
    };
    for (const auto& repo_file : inside) {
        SCOPED_TRACE(repo_file);
        testkit::write_file(repo_file, testkit::read_file(upgrade_repo));
        auto stand_ins = testing_support::DownloadStandIns::scripted({}, {});
        testkit::LogCapture logs;
        MigrationBundleFetcher fetcher(check_result, database_dir, repo_file, download_dir);
        EXPECT_FALSE(fetcher.pkg_download());
        EXPECT_THAT(logs.at(Level::ERROR),
                    testing::ElementsAre("the upgrade repository file " + repo_file + " lies in " +
                                         REPO_DIR + ", which the download moves to " +
                                         UPGRADE_REPO_BACKUP_DIR +
                                         " before it installs that file; copy it to another "
                                         "folder and name the copy"));
        EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
        EXPECT_TRUE(fs::exists(repo_file));
        EXPECT_THAT(stand_ins.downloader_runs(), IsEmpty());
        fs::remove(repo_file);
    }
}

TEST_F(Download, PackageListComesFromThreeKeysOnce) {
    const Json plan = {
        {"dest_extra_install_pkg", {"a.rpm", "b.rpm"}},
        {"src_to_dest_pkg",
         {{{"src_pkg", "s1"}, {"dest_pkg", {"a.rpm", "c.rpm"}}},
          {{"src_pkg", "s2"}, {"dest_pkg", {"c.rpm"}}},
          {{"src_pkg", "s3"}, {"dest_pkg", Json::array()}},
          {{"src_pkg", "s4"}}}},
        {"dest_low_version_pkg", {{"src-name", "b.rpm"}, {"other", "d.rpm"}}},
        {"src_to_kzpkgs_pkg", {{{"src_pkg", "k"}, {"dest_pkg", {"kz.rpm"}}}}},
    };
    utils::save_data_to_json_file((dir / "plan.json").string(), plan);
    MigrationBundleFetcher fetcher((dir / "plan.json").string(), database_dir, upgrade_repo,
                                   download_dir);
    auto names = fetcher._get_download_pkg_list();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.rpm", "b.rpm", "c.rpm", "d.rpm"}));

    testkit::LogCapture logs;
    MigrationBundleFetcher missing((dir / "none.json").string(), database_dir, upgrade_repo,
                                   download_dir);
    EXPECT_THAT(missing._get_download_pkg_list(), IsEmpty());
    EXPECT_THAT(logs.at(Level::ERROR),
                testing::ElementsAre((dir / "none.json").string() + " is not exists"));
}

TEST_F(Download, SpaceCheckKeepsFiveGibibytesFree) {
    const auto names = package_names(2);
    make_served_repo(names);
    const std::string primary = (fs::path(database_dir) / "primary.sqlite").string();
    testkit::shell("sqlite3 '" + primary + "' \"update packages set size_package = 2048\"");
    const std::vector<std::string> files = {file_name(names[0]), file_name(names[1])};
    // 2 KiB + 2 KiB: exactly 5 GiB remain on a tmpfs of 5 GiB + 4 KiB.
    mount_download_dir("5242884k");
    testkit::LogCapture logs;
    bundle_fetch_audit::BundleFetchAudit enough(files, database_dir, download_dir);
    EXPECT_TRUE(enough.check());
    EXPECT_THAT(logs.at(Level::INFO), Contains("all pkg total size is 4K"));
    testkit::shell("sqlite3 '" + primary +
                   "' \"update packages set size_package = 2049 where name = '" + names[0] + "'\"");
    testkit::shell("sqlite3 '" + primary +
                   "' \"update packages set size_package = 3072 where name = '" + names[1] + "'\"");
    // The run caches what it read of a database; this one changed on disk.
    table_store_link::TableStoreLink::close(primary);
    bundle_fetch_audit::BundleFetchAudit one_kib_short(files, database_dir, download_dir);
    EXPECT_FALSE(one_kib_short.check());
    EXPECT_THAT(logs.at(Level::ERROR),
                Contains("the capacity of " + download_dir + " is not enough"));
    bundle_fetch_audit::BundleFetchAudit unknown({"nowhere-1-1.noarch.rpm"}, database_dir,
                                                 download_dir);
    EXPECT_EQ(unknown.all_pkg_capacity_statistics(), 0);
    EXPECT_THAT(logs.at(Level::INFO),
                Contains("can't find pkg of nowhere-1-1.noarch.rpm in database"));
    bundle_fetch_audit::BundleFetchAudit no_databases(files, (dir / "absent").string(),
                                                      download_dir);
    EXPECT_THROW(no_databases.check(), BaseCustomException);
}

TEST_F(Download, SpaceCheckMeasuresTheNearestExistingFolder) {
    fs::create_directories(dir / "a");
    testkit::LogCapture logs;
    bundle_fetch_audit::BundleFetchAudit check({}, database_dir, (dir / "a" / "b" / "c").string());
    EXPECT_GT(check.pkg_download_dir_capacity_statistics(), 0);
    const auto infos = logs.at(Level::INFO);
    EXPECT_THAT(infos, Contains((dir / "a" / "b" / "c").string() + " is not exists"));
    EXPECT_THAT(infos, Contains((dir / "a" / "b").string() + " is not exists"));
    EXPECT_THAT(infos, Contains("df_cmd is: ['df', '-k', '" + (dir / "a").string() + "']"));
}

TEST_F(Download, StaleBackupIsRecoveredWithoutLosingASystemFileOfTheSameName) {
    // An interrupted run left the system's files in the backup, one of them named like
    // the upgrade repository file, and its copy of the upgrade file in REPO_DIR.
    fs::remove_all(REPO_DIR);
    testkit::write_file(fs::path(REPO_DIR) / "upgrade.repo", "[copied-upgrade]\n");
    testkit::write_file(fs::path(UPGRADE_REPO_BACKUP_DIR) / "upgrade.repo", "[system-file]\n");
    testkit::write_file(fs::path(UPGRADE_REPO_BACKUP_DIR) / "system.repo", "[system]\n");
    testkit::write_file(upgrade_repo, "[upgrade]\n");
    auto stand_ins = testing_support::DownloadStandIns::scripted({}, {});
    mount_download_dir("6G");
    testkit::LogCapture logs;
    EXPECT_TRUE(download(write_check_result(package_names(3))));
    EXPECT_THAT(logs.at(Level::INFO), Contains("start to recover the original repo configuration"));
    EXPECT_EQ(testkit::read_file(fs::path(REPO_DIR) / "upgrade.repo"), "[system-file]\n");
    EXPECT_TRUE(fs::exists(fs::path(REPO_DIR) / "system.repo"));
    EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
}

TEST_F(Download, ASecondDownloadWaitsForNoOneAndFails) {
    fs::create_directories(fs::path(fetcher_constants::DOWNLOAD_LOCK_FILE).parent_path());
    const int fd =
        ::open(fetcher_constants::DOWNLOAD_LOCK_FILE.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A lock held by another process: a child holds it while the download starts.
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::flock(fd, LOCK_EX);
        ::sleep(30);
        ::_exit(0);
    }
    ::close(fd);
    for (int i = 0; i < 100; ++i) {
        const int probe = ::open(fetcher_constants::DOWNLOAD_LOCK_FILE.c_str(), O_RDWR | O_CLOEXEC);
        const bool busy = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        if (busy) break;
        ::usleep(20000);
    }
    testkit::LogCapture logs;
    EXPECT_FALSE(download(write_check_result(package_names(1))));
    EXPECT_THAT(logs.at(Level::ERROR), testing::ElementsAre("another package download is running"));
    EXPECT_FALSE(fs::exists(UPGRADE_REPO_BACKUP_DIR));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

TEST_F(Download, LeftoverFileCountsOnlyWhenItMatchesTheRepository) {
    const auto names = package_names(2);
    const auto rpms = make_served_repo(names);
    mount_download_dir("6G");
    // One leftover is a stale scrap, the other a true copy of the package; the
    // downloader fetches neither this time.
    testkit::write_file(fs::path(download_dir) / file_name(names[0]), "scrap");
    fs::copy_file(rpms[1], fs::path(download_dir) / file_name(names[1]));
    auto stand_ins = testing_support::DownloadStandIns::scripted(
        {}, {names[0] + "-1.0-1.noarch", names[1] + "-1.0-1.noarch"});
    testkit::LogCapture logs;
    EXPECT_TRUE(download(write_check_result(names)));
    EXPECT_THAT(logs.at(Level::INFO), Contains("The following packages were not downloaded: \n" +
                                               names[0] + "-1.0-1.noarch"));
}

// A second run with nothing changed: the downloader leaves the complete files of the
// first run alone, and each is known by its file name wherever the repository keeps it.
TEST_F(Download, ASecondRunKeepsWhatTheFirstFetchedFromALetteredRepository) {
    const auto names = package_names(40);
    const auto rpms = make_served_repo(names, "Packages/d");
    mount_download_dir("6G");
    std::vector<std::string> full_names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        fs::copy_file(rpms[i], fs::path(download_dir) / file_name(names[i]));
        full_names.push_back(names[i] + "-1.0-1.noarch");
    }
    auto stand_ins = testing_support::DownloadStandIns::scripted({}, full_names);
    testkit::LogCapture logs;
    EXPECT_TRUE(download(write_check_result(names)))
        << testing::PrintToString(logs.at(Level::ERROR));
    EXPECT_THAT(logs.at(Level::INFO),
                Not(Contains(HasSubstr("The following packages were not downloaded"))));
    // The space check finds the sizes there too.
    EXPECT_THAT(logs.at(Level::INFO), Not(Contains("all pkg total size is 0K")));
    EXPECT_THAT(logs.at(Level::INFO), Not(Contains(HasSubstr("in database"))));
    expect_repositories_restored();
}

}  // namespace
}  // namespace vorn::migration_bundle_fetcher
