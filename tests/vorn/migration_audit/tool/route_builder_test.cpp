#include "vorn/migration_audit/tool/route_builder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "testkit/testkit.hpp"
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
