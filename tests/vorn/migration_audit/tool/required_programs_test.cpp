#include "vorn/migration_audit/tool/required_programs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::required_programs {
namespace {

namespace fs = std::filesystem;

// PATH made of two folders of our own: only the programs placed there exist.
class RequiredPrograms : public testing::Test {
  protected:
    void SetUp() override {
        saved_path_ = ::getenv("PATH") ? ::getenv("PATH") : "";
        ::setenv("PATH", (first_.str() + ":" + second_.str()).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

    static void place(const fs::path& folder, const std::string& name, fs::perms mode) {
        testkit::write_file(folder / name, "#!/bin/sh\n");
        fs::permissions(folder / name, mode);
    }

    testkit::TempDir first_;
    testkit::TempDir second_;
    std::string saved_path_;
};

TEST_F(RequiredPrograms, FindsOnlyExecutableFilesAlongThePath) {
    place(first_.path(), "tar", fs::perms::owner_all);
    place(second_.path(), "rpm", fs::perms::owner_all);
    place(first_.path(), "wget", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(first_ / "bzip2");  // a folder is no program
    fs::create_directories(first_ / "sub");
    place(first_ / "sub", "nm", fs::perms::owner_all);

    struct Case {
        std::vector<std::string> asked;
        std::vector<std::string> missing;
    };
    const std::vector<Case> cases = {
        {{"tar", "rpm"}, {}},
        {{"wget", "bzip2", "tar"}, {"wget", "bzip2"}},
        {{"yum", "yum", "rpm", "yum"}, {"yum"}},
        {{"nm", (first_ / "sub" / "nm").string()}, {"nm"}},
        {{(first_ / "wget").string()}, {(first_ / "wget").string()}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(missing_programs(c.asked), c.missing);
    }
}

// One message names every missing program once, with the CentOS package that brings it.
TEST_F(RequiredPrograms, OneMessageNamesEachMissingProgramAndItsPackage) {
    place(first_.path(), "yum", fs::perms::owner_all);
    try {
        require_programs("vorn audit",
                         {"yum", "wget", "readelf", "nm", "wget", "vorn-unknown-tool"});
        FAIL() << "missing programs were accepted";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(),
                     "vorn audit needs programs that are not on PATH: wget (package wget), readelf "
                     "(package binutils), nm (package binutils), vorn-unknown-tool; install them "
                     "and run it again");
    }
    place(first_.path(), "wget", fs::perms::owner_all);
    place(first_.path(), "readelf", fs::perms::owner_all);
    place(first_.path(), "nm", fs::perms::owner_all);
    place(first_.path(), "vorn-unknown-tool", fs::perms::owner_all);
    EXPECT_NO_THROW(
        require_programs("vorn audit", {"yum", "wget", "readelf", "nm", "vorn-unknown-tool"}));
}

// Every program a piece of work lists has its package on record.
TEST_F(RequiredPrograms, EveryListedProgramHasItsPackage) {
    for (const auto* list : {&FULL_COLLECTION, &COMPAT_COLLECTION, &OFFLINE_ARCHIVE,
                             &REPOSITORY_METADATA, &PACKAGE_DOWNLOAD, &INTEGRITY_CHECK}) {
        for (const auto& program : *list) EXPECT_NE(centos_package_of(program), "") << program;
    }
}

}  // namespace
}  // namespace vorn::required_programs
