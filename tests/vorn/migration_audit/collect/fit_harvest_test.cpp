/*
 * Tests the compact collection against a sandboxed system. The fixture installs two built packages
 * into a private RPM database, then writes real ELF files, a shell script and Python files at the
 * listed paths. A fake bash answers --rpm-requires. The tests check package and path results,
 * logging of invalid entries, the archive's members, empty input, and which library a fake
 * ldconfig output resolves to.
 */
#include "vorn/migration_audit/collect/fit_harvest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "collect_testing.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"

namespace vorn::fit_harvest {
namespace {

namespace fs = std::filesystem;
using runtime::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::UnorderedElementsAre;

// The python3.6 part of this path is the python_version that the test expects in python_map.
const std::string kPy = "/opt/vt/lib/python3.6/site-packages";

// Real ELF files at the paths the packages list: a private library found through the
// file's RUNPATH, a program with an old-style RPATH, and a static program.
void build_elf_files() {
    fs::create_directories("/opt/vt/lib");
    fs::create_directories("/opt/vt/bin");
    testkit::write_file("/opt/vt/src/priv.c", "int priv_fn(int x) { return x + 1; }\n");
    testkit::write_file("/opt/vt/src/app.c",
                        "#include <stdio.h>\nint priv_fn(int);\n"
                        "int main(void) { printf(\"%d\\n\", priv_fn(1)); return 0; }\n");
    testkit::shell("gcc -shared -fPIC -o /opt/vt/lib/libpriv.so /opt/vt/src/priv.c");
    // --enable-new-dtags stores the search path as RUNPATH.
    testkit::shell(
        "gcc -o /opt/vt/bin/app /opt/vt/src/app.c -L/opt/vt/lib -lpriv -Wl,-rpath,/opt/vt/lib "
        "-Wl,--enable-new-dtags");
    // --disable-new-dtags stores the same path as the older RPATH.
    testkit::shell(
        "gcc -o /opt/vt/bin/oldapp /opt/vt/src/app.c -L/opt/vt/lib -lpriv -Wl,-rpath,/opt/vt/lib "
        "-Wl,--disable-new-dtags");
    // This first tries a start-file-free static link of priv.c alone, with priv_fn as entry, and
    // otherwise links both sources statically. In either case the test expects no symbols entry
    // for this file.
    testkit::shell(
        "gcc -static -o /opt/vt/bin/static /opt/vt/src/priv.c -nostartfiles -e priv_fn 2>/dev/null "
        "|| "
        "gcc -static -o /opt/vt/bin/static /opt/vt/src/app.c /opt/vt/src/priv.c");
}

class CompactCollectWorld : public testing::Test {
  protected:
    void SetUp() override {
        // Everything below writes to /opt/vt, so setup stops outside the sandbox.
        ASSERT_TRUE(testkit::in_sandbox());
        programs_.add_rpm_requires_bash();
        // These packaged contents are overwritten on disk after install, so the collection reads
        // the files written below.
        std::map<std::string, std::string> tool_files = {
            {"/opt/vt/bin/app", "x"},
            {"/opt/vt/bin/oldapp", "x"},
            {"/opt/vt/bin/static", "x"},
            {"/opt/vt/bin/run.sh", "x"},
            {"/opt/vt/scripts/main.py", "x"},
            {kPy + "/mod/__init__.py", "x"},
            {kPy + "/mod/sub/deep.py", "x"},
            {kPy + "/single.py", "x"},
            {kPy + "/mod-1.0.dist-info/RECORD", "x"},
        };
        db_.install(testkit::build_rpms(
            dir_.path(),
            {{.name = "libpriv", .files = {{"/opt/vt/lib/libpriv.so", "x"}}},
             {.name = "tool", .requires_ = {"libpriv", "/bin/sh"}, .files = tool_files}}));
        build_elf_files();
        // The fake bash skips the shebang and reports ls, grep, ls. The test expects just ls and
        // grep.
        testkit::write_file("/opt/vt/bin/run.sh", "#!/bin/sh\nls /\ngrep x y\nls -l\n");
        // Expected imports are the top names os, json and xml, including the one inside the
        // function. The relative import adds nothing.
        testkit::write_file("/opt/vt/scripts/main.py",
                            "import os.path as p\nfrom json import dumps\nfrom . import sibling\n"
                            "def f():\n    import xml.dom\n");
        testkit::write_file(kPy + "/mod/__init__.py", "");
        testkit::write_file(kPy + "/mod/sub/deep.py", "");
        testkit::write_file(kPy + "/single.py", "");
        testkit::write_file(kPy + "/mod-1.0.dist-info/RECORD", "");
        // This file is owned by no package. Its folder name contains site-packages, yet the test
        // expects an empty python_map for this path.
        testkit::write_file("/opt/vt/extra/my-site-packages-x/foo/bar.py", "import yaml\n");
        // This file cannot be parsed, but it still appears in files, and the yaml import from the
        // other file is still found.
        testkit::write_file("/opt/vt/extra/broken.py", "import (\n");
    }

    testkit::TempDir dir_;
    testkit::PrivateRpmDb db_;
    collect_testing::FakePrograms programs_;
};

TEST_F(CompactCollectWorld, CollectsPackagesAndPaths) {
    testkit::LogCapture log;
    // Blanks around entries and the empty entry are dropped. /opt/vt/extra// is reported as
    // /opt/vt/extra, and the remaining three entries are logged as invalid.
    CompactCollect harvest(" tool , /opt/vt/extra// ,, missing-thing,-eval,pack");
    harvest.collect();
    auto& result = harvest.get_pkg_harvest_result();
    EXPECT_THAT(harvest.rpm_list, ElementsAre("tool-1.0-1.noarch"));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_THAT(
        log.at(logger::Level::ERROR),
        testing::IsSupersetOf({"missing-thing is invalid", "-eval is invalid", "pack is invalid"}));

    const auto& tool = result.at("tool-1.0-1.noarch");
    EXPECT_EQ(tool.rpm_requires().at("libpriv"), "libpriv-1.0-1.noarch");
    EXPECT_EQ(tool.so_requires().at("libpriv.so"), "libpriv-1.0-1.noarch");
    // libc.so.6 has no owner in the private database, so its provider is empty.
    EXPECT_EQ(tool.so_requires().at("libc.so.6"), "");
    EXPECT_THAT(tool.require_pkg(), ElementsAre("libpriv-1.0-1.noarch"));
    std::vector<std::string> elf_names;
    for (const Json& entry : tool.symbols()) {
        elf_names.push_back(entry.at("elf_name"));
        EXPECT_THAT(entry.at("elf_symbol"), Contains("priv_fn"));
        // nm of binutils 2.37 and later prints "printf@GLIBC_2.2.5": the version goes.
        EXPECT_THAT(entry.at("elf_symbol"), Contains("printf"));
        for (const Json& symbol : entry.at("elf_symbol"))
            EXPECT_EQ(symbol.get<std::string>().find('@'), std::string::npos) << symbol;
        // The order is fixed: libpriv.so, then libc.so.6.
        EXPECT_THAT(entry.at("require_so"), ElementsAre("libpriv.so", "libc.so.6"));
    }
    EXPECT_THAT(elf_names, UnorderedElementsAre("/opt/vt/bin/app", "/opt/vt/bin/oldapp"));
    EXPECT_THAT(tool.shell_command(), UnorderedElementsAre("ls", "grep"));
    EXPECT_THAT(tool.python_import(), UnorderedElementsAre("os", "json", "xml"));
    EXPECT_EQ(
        tool.python_map(),
        Json({{"mod", {{"rpm_name", "tool-1.0-1.noarch"}, {"python_version", "python3.6"}}}}));

    const auto& extra = result.at("/opt/vt/extra");
    EXPECT_THAT(extra.files(), UnorderedElementsAre("/opt/vt/extra/my-site-packages-x/foo/bar.py",
                                                    "/opt/vt/extra/broken.py"));
    EXPECT_THAT(extra.python_import(), ElementsAre("yaml"));
    EXPECT_EQ(extra.python_map(), Json::object());
    EXPECT_EQ(extra.rpm_requires(), Json::object());
    EXPECT_THAT(collect_testing::archive_members(harvest.archive_path()),
                Contains(harvest.task_name() + "/base_info.json"));
}

TEST_F(CompactCollectWorld, EmptyListGivesAnEmptyArchive) {
    CompactCollect harvest(" , ,");
    harvest.collect();
    EXPECT_TRUE(harvest.get_pkg_harvest_result().empty());
    // collect_type is recorded even when nothing was collected.
    EXPECT_EQ(harvest.get_harvest_rootinfo().collect_type(), Json::array({"compact-collect"}));
}

// On a multilib host the cache lists the 32-bit copy last; a 64-bit file loads the other.
TEST(FindLibPath, PrefersTheSixtyFourBitCacheEntry) {
    collect_testing::FakePrograms programs;
    // The x86-64 entry is printed first, and the expected result is that path, not the later
    // 32-bit one.
    programs.add("ldconfig",
                 "printf '\\tlibz.so.1 (libc6,x86-64) => /usr/lib64/libz.so.1\\n"
                 "\\tlibz.so.1 (libc6) => /usr/lib/libz.so.1\\n'\n");
    EXPECT_EQ(pkg_harvest::PkgHarvest::find_lib_path("libz.so.1", {}), "/usr/lib64/libz.so.1");
}

}  // namespace
}  // namespace vorn::fit_harvest
