#include "vorn/migration_audit/tool/route_builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <set>

#include "testkit/testkit.hpp"
#include "testkit/waiting_child.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::route_builder {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(TempFolder, CreatedInWorkDirWithOwnerOnlyModeAndRemovedAtExit) {
    ASSERT_TRUE(testkit::in_sandbox());
    const std::string path = RouteBuilder::data_dir();
    EXPECT_EQ(&RouteBuilder::data_dir(), &RouteBuilder::data_dir_obj().path());
    EXPECT_TRUE(std::regex_match(path, std::regex("/opt/q7Norvane-upgrade/_tmp_[a-z0-9_]+_")))
        << path;
    EXPECT_EQ(mode_of(path), 0700u);
    testkit::write_file(fs::path(path) / "sub" / "file", "x");

    // A forked child that exits normally leaves the parent's folder in place.
    const pid_t child = ::fork();
    if (child == 0) std::exit(fs::exists(path) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(fs::path(path) / "sub" / "file"));

    const auto folder = make_temp_folder();
    const std::string second = folder->path();
    EXPECT_NE(second, path);
    EXPECT_TRUE(fs::is_directory(second));
    const_cast<std::unique_ptr<TemporaryFolder>&>(folder).reset();
    EXPECT_FALSE(fs::exists(second));
}

// Run by the test below in a process of its own: reports its folder, then exits.
TEST(TempFolderChild, ReportFolder) {
    const char* report = std::getenv("VORN_REPORT_TMP");
    if (!report) GTEST_SKIP() << "only run as a child process";
    testkit::write_file(report, RouteBuilder::data_dir());
}

TEST(TempFolder, EachProcessHasItsOwnFolderRemovedAtExit) {
    testkit::TempDir dir;
    std::vector<std::string> folders;
    for (int i = 0; i < 2; ++i) {
        const std::string report = (dir / std::to_string(i)).string();
        const std::string command = "VORN_REPORT_TMP=" + report + " /proc/" +
                                    std::to_string(::getpid()) +
                                    "/exe --gtest_filter=TempFolderChild.ReportFolder >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        folders.push_back(testkit::read_file(report));
        EXPECT_FALSE(fs::exists(folders.back())) << folders.back();
    }
    EXPECT_NE(folders[0], folders[1]);
}

// Ctrl-C, a kill, a dropped session or Ctrl-\ while the run is busy computing: the
// folder, with the unpacked collection in it, goes with the process, which still ends by
// the signal.
TEST(TempFolder, RemovedWhenASignalEndsTheProcess) {
    ASSERT_TRUE(testkit::in_sandbox());
    for (const int signum : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            // No core file for SIGQUIT.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            const auto folder = make_temp_folder();
            const fs::path deep = fs::path(folder->path()) / "collect-x" / "a" / "b";
            fs::create_directories(deep);
            for (int i = 0; i < 300; ++i)
                testkit::write_file(deep / ("f" + std::to_string(i)), "data");
            testkit::write_file(fs::path(folder->path()) / "base_info.json", "{}");
            fs::create_symlink("/etc", fs::path(folder->path()) / "link");
            const std::string& path = folder->path();
            if (::write(report[1], path.data(), path.size()) < 0) ::_exit(3);
            ::close(report[1]);
            for (volatile unsigned long spin = 0;; spin = spin + 1) {
            }
        }
        ::close(report[1]);
        char buffer[512];
        const ssize_t got = ::read(report[0], buffer, sizeof buffer);
        ::close(report[0]);
        ASSERT_GT(got, 0);
        const std::string folder(buffer, static_cast<std::size_t>(got));
        ASSERT_TRUE(fs::exists(fs::path(folder) / "collect-x" / "a" / "b" / "f299"));
        ::kill(child, signum);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << signum;
        EXPECT_EQ(WTERMSIG(status), signum);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
        EXPECT_TRUE(fs::exists("/etc/passwd"));
    }
}

std::set<fs::path> temp_folders() {
    std::set<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(configs::WORK_DIR))
        if (entry.path().filename().string().starts_with("_tmp_")) folders.insert(entry.path());
    return folders;
}

// The folder that a process started by the test makes and then keeps, with an unpacked
// file in it.
fs::path made_in(std::optional<testkit::WaitingChild>& child) {
    const auto before = temp_folders();
    child.emplace([] {
        auto folder = make_temp_folder();
        testkit::write_file(fs::path(folder->path()) / "unpacked" / "data", "x");
        return std::shared_ptr<void>(std::move(folder));
    });
    std::set<fs::path> made;
    for (const auto& folder : temp_folders())
        if (!before.contains(folder)) made.insert(folder);
    EXPECT_EQ(made.size(), 1u);
    return made.empty() ? fs::path() : *made.begin();
}

// A run killed outright (kill -9, the out-of-memory killer) cannot remove its folder: a
// later run does, and only that. The folders of a run still going and of this run stay,
// and so does one without a lock file, which an older build may still be using.
TEST(TempFolder, ALaterRunRemovesOnlyTheFoldersOfRunsKilledOutright) {
    ASSERT_TRUE(testkit::in_sandbox());
    const fs::path own = RouteBuilder::data_dir();
    std::optional<testkit::WaitingChild> killed;
    std::optional<testkit::WaitingChild> going;
    const fs::path killed_folder = made_in(killed);
    const fs::path going_folder = made_in(going);
    const fs::path older = fs::path(configs::WORK_DIR) / "_tmp_olderbuild_";
    testkit::write_file(older / "unpacked" / "data", "x");
    killed->kill();
    ASSERT_TRUE(fs::exists(killed_folder / "unpacked" / "data"));

    EXPECT_EQ(remove_abandoned_temp_folders(), 1);
    EXPECT_FALSE(fs::exists(killed_folder));
    EXPECT_TRUE(fs::exists(going_folder / "unpacked" / "data"));
    EXPECT_TRUE(fs::exists(older / "unpacked" / "data"));
    EXPECT_TRUE(fs::is_directory(own));

    going->kill();
    EXPECT_EQ(remove_abandoned_temp_folders(), 1);
    EXPECT_FALSE(fs::exists(going_folder));
    EXPECT_TRUE(fs::is_directory(own));
}

TEST(TempFolder, ExistingWorkDirIsLeftAlone) {
    fs::create_directories(configs::WORK_DIR);
    ::chmod(configs::WORK_DIR.c_str(), 0711);
    const auto folder = make_temp_folder();
    EXPECT_EQ(mode_of(configs::WORK_DIR), 0711u);
    EXPECT_EQ(fs::path(folder->path()).parent_path(), configs::WORK_DIR);
}

TEST(TempFolder, FileInPlaceOfWorkDirIsReportedWithItsCause) {
    fs::create_directories(fs::path(configs::WORK_DIR).parent_path());
    testkit::write_file(configs::WORK_DIR, "not a folder");
    try {
        make_temp_folder();
        FAIL() << "expected BaseCustomException";
    } catch (const BaseCustomException& e) {
        ASSERT_TRUE(e.cause());
        EXPECT_THROW(std::rethrow_exception(e.cause()), runtime::OSError);
    }
}

TEST(ComposeHtmlPath, BuildsTimestampedFolderBelowOutputDir) {
    const std::string path = RouteBuilder::compose_html_path("report", "check");
    const std::regex layout(R"(/opt/q7Norvane-upgrade/output/check/report-\d{14}/report\.html)");
    EXPECT_TRUE(std::regex_match(path, layout)) << path;
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
    EXPECT_FALSE(fs::exists(path));

    const std::string batch = RouteBuilder::compose_html_path("r", "check", "", "20240101");
    EXPECT_TRUE(std::regex_match(
        batch, std::regex(R"(/opt/q7Norvane-upgrade/output/check/20240101/r-\d{14}/r)")))
        << batch;
    const std::string again = RouteBuilder::compose_html_path("r", "check", "", "20240101");
    EXPECT_EQ(fs::path(again).parent_path().parent_path(),
              fs::path(batch).parent_path().parent_path());
}

}  // namespace
}  // namespace vorn::route_builder
