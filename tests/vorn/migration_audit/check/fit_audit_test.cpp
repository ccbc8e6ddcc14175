/*
 * Tests FitAudit, which turns a harvested business-software collection into one JSON report per
 * item under software_report and copies given relationship files into software_relation with the
 * verdicts filled in. FitAuditWorld installs packages into a private RPM database and compiles a
 * real shared library and two programs with gcc. It then collects them with CompactCollect, so the
 * reports rest on actual ELF symbols and requires. FitAuditKb uses bare PkgHarvestRecords that
 * carry only a name. Other tests call _get_different_extra_interface and _parse_relationship_files
 * directly to pin down symbol matching and how the comma-separated entry list handles ~,
 * directories, links and unreadable entries. Every run writes under
 * OUTPUT_DIR/MIGRATION_AUDIT/<uuid>.
 */
#include "vorn/migration_audit/check/fit_audit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/collect/fit_harvest.hpp"
#include "vorn/migration_audit/pkg_scan/scan_world.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace vorn::fit_audit {
namespace {

namespace fs = std::filesystem;
using fit_harvest::CompactCollect;
using runtime::Json;
using testing::ElementsAre;
using testing::IsSupersetOf;
using testing::UnorderedElementsAre;

// Everything one run writes lives under this directory, keyed by the uuid of the collection's base
// info.
fs::path run_dir(const std::string& uuid) {
    return fs::path(configs::OUTPUT_DIR) / configs::MIGRATION_AUDIT / uuid;
}

Json report_of(const std::string& uuid, const std::string& file_name) {
    return utils::load_json_file((run_dir(uuid) / "software_report" / file_name).string());
}

// (source package -> destination package) -> the row's conclusion level.
std::map<std::string, int> levels_of(const Json& report) {
    // Only the first package entry's dep_package rows are read. An empty destination leaves a key
    // ending in "-> ", and a repeated key keeps the level of its last row.
    std::map<std::string, int> levels;
    for (const Json& row : report.at("package").at(0).at("dep_package")) {
        levels[row.at("package_name").get<std::string>() + " -> " +
               row.at("target_package_name").get<std::string>()] = row.at("conclusion_level");
    }
    return levels;
}

// The source server of one business application: the application kbapp with an ELF
// program that calls two functions of libkb.so.1 that changed in the destination, a
// Python script and RPM requires; a helper package that is also part of the business
// software; a directory with a program that calls an unchanged function of the library.
// The library itself belongs to the installed kblib package.
class FitAuditWorld : public testing::Test {
  protected:
    // kbapp requires kbshell, kbgone and kbhelper, and kblib owns libkb.so.1. The compiled files
    // and tool.py are written after the install, so the files on disk end up with that content
    // whatever the install put there.
    void SetUp() override {
        testkit::install_sample_kb_and_check();
        testkit::install_stdlib_list();
        db_.install(testkit::build_rpms(
            dir_.path(),
            {{.name = "kblib",
              .version = "1.1",
              .release = "2.el7",
              .files = {{"/opt/kbapp/lib/libkb.so.1", "x"}}},
             {.name = "kbshell", .version = "4.2.46", .release = "34.el7"},
             {.name = "kbgone", .release = "1.el7"},
             {.name = "kbhelper"},
             {.name = "kbapp",
              .requires_ = {"kbshell >= 4.0", "kbgone", "kbhelper"},
              .files = {{"/opt/kbapp/bin/kbtool", "x"}, {"/opt/kbapp/bin/tool.py", "x"}}}}));
        build_elf_files();
        // os is in the installed standard-library list and yields no row in the first test.
        // kbmod.sub, the from-import of kbyaml and kbsame each give a row, and kbmod's row is
        // under its package python3-kbmod.
        testkit::write_file(
            "/opt/kbapp/bin/tool.py",
            "import os\nimport kbmod.sub\nfrom kbyaml import load\nimport kbsame\n");
    }

    // The library exports kb_open, kb_close and kb_version. kbtool calls the first two, and kbver
    // calls only kb_version. The soname makes both programs record libkb.so.1 as needed, which is
    // the name the reports show as a sub-dependency.
    static void build_elf_files() {
        for (const char* dir : {"/opt/kbapp/src", "/opt/kbapp/lib", "/opt/kbapp/bin"}) {
            fs::create_directories(dir);
        }
        // /opt/kbother belongs to no package and is collected as a directory item.
        fs::create_directories("/opt/kbother");
        testkit::write_file("/opt/kbapp/src/kb.c",
                            "int kb_open(const char* p) { return p != 0; }\n"
                            "void kb_close(void) {}\nint kb_version(void) { return 1; }\n");
        testkit::write_file("/opt/kbapp/src/tool.c",
                            "int kb_open(const char*);\nvoid kb_close(void);\n"
                            "int main(void) { int r = kb_open(\"x\"); kb_close(); return r; }\n");
        testkit::write_file("/opt/kbapp/src/ver.c",
                            "int kb_version(void);\nint main(void) { return kb_version(); }\n");
        testkit::shell(
            "gcc -shared -fPIC -Wl,-soname,libkb.so.1 -o /opt/kbapp/lib/libkb.so.1 "
            "/opt/kbapp/src/kb.c");
        for (const auto& [source, program] :
             {std::pair{"tool.c", "/opt/kbapp/bin/kbtool"}, {"ver.c", "/opt/kbother/kbver"}}) {
            testkit::shell(std::string("gcc -o ") + program + " /opt/kbapp/src/" + source +
                           " /opt/kbapp/lib/libkb.so.1 -Wl,-rpath,/opt/kbapp/lib");
        }
    }

    // items is keyed by package name-version-release.arch or by directory path. base_info supplies
    // the uuid that names the run directory.
    struct Collection {
        PkgHarvestMap items;
        HarvestKindRecord base_info;
    };
    // Every function that the item's ELF files call, each once.
    static std::set<std::string> called_functions(const Collection& harvest,
                                                  const std::string& item) {
        std::set<std::string> names;
        for (const Json& elf : harvest.items.at(item).symbols())
            for (const Json& symbol : elf.at("elf_symbol")) names.insert(symbol.get<std::string>());
        return names;
    }
    // Collects the business software the way the driver does before the check.
    static Collection collected(const std::string& softwares) {
        CompactCollect harvest(softwares);
        harvest.collect();
        return {harvest.get_pkg_harvest_result(), harvest.get_harvest_rootinfo()};
    }

    testkit::TempDir dir_;
    testkit::PrivateRpmDb db_;
};

// Packages built without a version or release appear as 1.0-1 noarch. A directory's report
// replaces each '/' with '#', so /opt/kbother becomes #opt#kbother.json.
TEST_F(FitAuditWorld, EveryItemGetsItsReportWithEveryConclusionLevel) {
    const Collection harvest = collected("kbapp,kbhelper,/opt/kbother");
    const std::string uuid = harvest.base_info.uuid();
    testkit::LogCapture log;
    // An empty first argument means no relationship files are given.
    FitAudit check("", harvest.items, harvest.base_info);
    check.run();

    const Json app = report_of(uuid, "kbapp-1.0-1.noarch.json");
    EXPECT_EQ(app.at("summary").at("software"), "kbapp-1.0-1.noarch");
    EXPECT_EQ(app.at("summary").at("src_os"), "centos7.9");
    ASSERT_EQ(app.at("package").size(), 1u);
    EXPECT_EQ(levels_of(app),
              (std::map<std::string, int>{
                  // kb_open and kb_close changed: interface difference
                  {"kblib-1.1-2.el7.noarch.rpm -> kblib2-2.0-1.nv6.noarch.rpm", 2},
                  {"kbshell-4.2.46-34.el7.noarch.rpm -> kbshell-5.1-2.nv6.noarch.rpm", 4},
                  {"kbgone-1.0-1.el7.noarch.rpm -> ", 1},
                  {"kbhelper-1.0-1.noarch.rpm -> reserved", 5},
                  {"python3-kbmod-2.0-1.el7.noarch.rpm -> python3-kbmod-2.1-1.nv6.noarch.rpm", 4},
                  {"python3-kbyaml-5.1-1.el7.noarch.rpm -> ", 1},
                  {"zkbsame-1.0-1.el7.noarch.rpm -> zkbsame-1.0-1.nv6.noarch.rpm", 5},
              }));
    // The check relies on the kblib row coming first among the dependency rows. Its one
    // sub-dependency names kbtool as the program that needs the library.
    const Json& lib_row = app.at("package").at(0).at("dep_package").at(0);
    ASSERT_EQ(lib_row.at("sub_dep").size(), 1u);
    const Json& lib_dep = lib_row.at("sub_dep").at(0);
    EXPECT_EQ(lib_dep.at("name"), "libkb.so.1");
    EXPECT_EQ(lib_dep.at("from"), "kbtool");
    std::vector<std::string> functions;
    for (const Json& row : lib_dep.at("C/C++")) functions.push_back(row.at(2));
    EXPECT_THAT(functions, UnorderedElementsAre("kb_open", "kb_close"));
    // Both functions are listed for the library, yet the defect count is 1.
    EXPECT_EQ(app.at("c_count_info").at("interface_defect_count"), 1);  // kb_close
    // Every function the ELF files call is an external interface, counted once.
    const std::set<std::string> app_calls = called_functions(harvest, "kbapp-1.0-1.noarch");
    EXPECT_THAT(app_calls, IsSupersetOf({"kb_open", "kb_close"}));
    // Both counts equal the number of distinct called functions, including the C library's. That
    // is why the set is only required to contain the two library functions.
    EXPECT_EQ(app.at("c_count_info").at("external_interfaces_count"), app_calls.size());
    EXPECT_EQ(app.at("count_info").at("external_interfaces_count"), app_calls.size());
    // The C library belongs to no package the knowledge base or the collection knows.
    const Json& unrecognized = app.at("package").at(0).at("unrecognized");
    ASSERT_EQ(unrecognized.size(), 1u);
    EXPECT_EQ(unrecognized.at(0).at("sub_dep").at(0).at("name"), "libc.so.6");

    // Only an unchanged function is called: the library merely changed its package name.
    const Json other = report_of(uuid, "#opt#kbother.json");
    EXPECT_EQ(levels_of(other),
              (std::map<std::string, int>{
                  {"kblib-1.1-2.el7.noarch.rpm -> kblib2-2.0-1.nv6.noarch.rpm", 3}}));
    const std::set<std::string> other_calls = called_functions(harvest, "/opt/kbother");
    EXPECT_THAT(other_calls, testing::Contains("kb_version"));
    EXPECT_EQ(other.at("c_count_info").at("external_interfaces_count"), other_calls.size());

    // kbhelper requires nothing, so its report has no dependency rows, although kbapp's report has
    // a row for it.
    const Json helper = report_of(uuid, "kbhelper-1.0-1.noarch.json");
    EXPECT_TRUE(helper.at("package").at(0).at("dep_package").empty());

    // IsSupersetOf allows other info lines. The relationship line is logged even when no files are
    // given, with nothing after the colon.
    EXPECT_THAT(log.at(logger::Level::INFO),
                IsSupersetOf(std::vector<std::string>{
                    "analyse compatibility for kbapp-1.0-1.noarch",
                    "The results for /opt/kbother are saved: " +
                        (run_dir(uuid) / "software_report" / "#opt#kbother.json").string(),
                    "Input relationship results: ", "Check finished!"}));
    // No relationship file given: nothing to rewrite.
    EXPECT_FALSE(fs::exists(run_dir(uuid) / "software_relation"));
}

// A library that another item of the business software brings along is judged with that
// item, not as a dependency of the program that loads it.
TEST_F(FitAuditWorld, ALibraryOfAnotherItemIsNoDependency) {
    // Collecting kblib along with kbapp makes kbapp's so_requires point libkb.so.1 at the kblib
    // item.
    const Collection harvest = collected("kbapp,kblib");
    const std::string uuid = harvest.base_info.uuid();
    ASSERT_EQ(harvest.items.at("kbapp-1.0-1.noarch").so_requires().at("libkb.so.1"),
              "kblib-1.1-2.el7.noarch");
    FitAudit("", harvest.items, harvest.base_info).run();

    const Json app = report_of(uuid, "kbapp-1.0-1.noarch.json");
    // The level is streamed only to identify a failing row.
    for (const auto& [row, level] : levels_of(app))
        EXPECT_THAT(row, testing::Not(testing::StartsWith("kblib-"))) << level;
    for (const Json& row : app.at("package").at(0).at("dep_package"))
        for (const Json& dependency : row.at("sub_dep"))
            EXPECT_NE(dependency.at("name"), "libkb.so.1") << row.dump();
    // The library's own item still gets its report.
    EXPECT_TRUE(fs::exists(run_dir(uuid) / "software_report" / "kblib-1.1-2.el7.noarch.json"));
}

TEST_F(FitAuditWorld, RelationshipFilesGetTheVerdictsOfTheJudgedPackages) {
    const Collection harvest = collected("kbapp,kbhelper,/opt/kbother");
    const std::string uuid = harvest.base_info.uuid();

    // The first entry below starts with ~, which is expected to resolve to db_.home(), where this
    // directory is made.
    const fs::path given = db_.home() / "given";
    fs::create_directories(given / "more");
    testkit::write_file(given / "app.json",
                        R"({"kbapp-1.0-1.noarch": {"package_name": "kbapp-1.0-1.noarch",
                              "is_uncompatible": false, "extra": [1]},
                            "kbhelper-1.0-1.noarch": {"package_name": "kbhelper-1.0-1.noarch",
                              "is_uncompatible": true, "is_analysed": true},
                            "unjudged": {"is_uncompatible": true}})");
    testkit::write_file(given / "more" / "dir.json",
                        R"({"/opt/kbother": {"package_name": "/opt/kbother", "dep_package": []}})");
    testkit::write_file(given / "more" / "notes.txt", "not a relationship file");
    // Together with the fifo made next, this gives one entry of each kind: a symlink, a directory,
    // a missing path, a pipe and a non-JSON file.
    fs::create_symlink(given / "app.json", given / "link.json");
    ::mkfifo((given / "pipe").c_str(), 0600);

    testkit::LogCapture log;
    // Spaces around entries are trimmed, and empty entries are skipped without a warning. The
    // directory contributes only its .json files. A non-JSON file given directly is skipped
    // silently, while the missing path and the pipe each log one warning.
    FitAudit check(" ~/given/link.json , ,, " + (given / "more").string() + "," +
                       (given / "missing.json").string() + "," + (given / "pipe").string() + "," +
                       (given / "more" / "notes.txt").string(),
                   harvest.items, harvest.base_info);
    check.run();

    const fs::path relation = run_dir(uuid) / "software_relation";
    // The link is read through and named after the file it points to.
    EXPECT_EQ(utils::load_json_file((relation / "app.json").string()).dump(),
              Json::parse(R"({"kbapp-1.0-1.noarch": {"package_name": "kbapp-1.0-1.noarch",
                                "is_uncompatible": true, "extra": [1]},
                              "kbhelper-1.0-1.noarch": {"package_name": "kbhelper-1.0-1.noarch",
                                "is_uncompatible": false, "is_analysed": true},
                              "unjudged": {"is_uncompatible": true}})")
                  .dump());
    // A field that is absent is added, here the verdict true for /opt/kbother.
    EXPECT_EQ(utils::load_json_file((relation / "dir.json").string()).dump(),
              Json::parse(R"({"/opt/kbother": {"package_name": "/opt/kbother", "dep_package": [],
                                "is_uncompatible": true}})")
                  .dump());
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(relation)) {
        written.push_back(entry.path().filename().string());
    }
    // Only the two JSON sources are written, and the link leaves no copy of its own.
    EXPECT_THAT(written, UnorderedElementsAre("app.json", "dir.json"));
    EXPECT_THAT(log.at(logger::Level::WARNING),
                ElementsAre("file " + (given / "missing.json").string() + " not exists",
                            "UNKNOWN file type: " + (given / "pipe").string()));
    // The log names the link's target, not the link, as the source of the copy.
    EXPECT_THAT(log.at(logger::Level::INFO),
                IsSupersetOf(std::vector<std::string>{
                    "The relationship results for " + (given / "app.json").string() +
                    " are changed to: " + (relation / "app.json").string()}));
}

// Only changed or removed functions that the file calls, compared by name without the
// symbol version.
TEST(FitAuditInterfaces, KeepsTheRowsOfFunctionsTheFileCalls) {
    // Rows have the form [kind, header, name, ...] and may vary in length. Added rows, rows for
    // functions that are not called, empty rows and names differing in case ("b") are all dropped.
    // A row whose name carries a version ("A@KB_1") never matches. Duplicate calls keep a row
    // once, and rows keep their input order.
    NestedReliantRecord dependent({.name = "libkb.so.1"});
    const Json rows =
        Json::parse(R"([["added", "kb.h", "A", ""], ["modified", "kb.h", "B", "x", ""],
        ["removed", "kb.h", "C", ""], [], ["modified", "kb.h", "b", ""],
        ["removed", "kb.h", "A@KB_1", ""], ["removed", "kb.h", "A", "gone"]])");
    FitAudit::_get_different_extra_interface("libkb.so.1", dependent, Json::array({"A", "B", "A"}),
                                             rows);
    EXPECT_EQ(dependent.c_interface, Json::parse(R"([["modified", "kb.h", "B", "x", ""],
        ["removed", "kb.h", "A", "gone"]])"));

    // Symbols as a newer nm prints them carry their version; the function is the same.
    NestedReliantRecord versioned({.name = "libkb.so.1"});
    FitAudit::_get_different_extra_interface(
        "libkb.so.1", versioned, Json::array({"A@KB_1.0", "B@@KB_2.0", "Cx@KB_1.0"}), rows);
    EXPECT_EQ(versioned.c_interface, Json::parse(R"([["modified", "kb.h", "B", "x", ""],
        ["removed", "kb.h", "A", "gone"]])"));

    testkit::LogCapture log;
    // Rows append to c_interface, so the earlier two remain. A call with no rows adds nothing and
    // logs only a debug line.
    FitAudit::_get_different_extra_interface("libz.so.1", dependent, Json::array({"A"}),
                                             Json::array());
    EXPECT_EQ(dependent.c_interface.size(), 2u);
    EXPECT_THAT(log.at(logger::Level::DEBUG), ElementsAre("libz.so.1 has no different interface"));
}

class FitAuditKb : public testing::Test {
  protected:
    void SetUp() override {
        testkit::install_sample_kb_and_check();
        testkit::install_stdlib_list();
    }

    // insert_or_assign keeps one record per name if a name repeats.
    static PkgHarvestMap items(const std::vector<std::string>& names) {
        PkgHarvestMap map;
        for (const auto& name : names) map.insert_or_assign(name, PkgHarvestRecord(name));
        return map;
    }
};

// The knowledge base is checked before anything is written. A missing file throws with its path in
// the message, and no run directory is created.
TEST_F(FitAuditKb, MissingKnowledgeBaseFileStopsBeforeTheReportDirectory) {
    HarvestKindRecord base_info;
    FitAudit check("", items({"kbshell-4.2.46-34.el7.noarch"}), base_info);
    const std::string jdk = *check.db_handler->jdk_api_data_path;
    fs::remove(jdk);
    try {
        check.run();
        FAIL() << "the check ran without its knowledge base";
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()), jdk + " is not exist");
    }
    EXPECT_FALSE(fs::exists(run_dir(base_info.uuid())));
}

// Items are judged in insertion order. a and b get reports, and c throws. /opt/d and /opt/e, which
// would sort before the rest by name, get none. The throw also ends the run before relationship
// files are copied and before "Check finished!" is logged.
TEST_F(FitAuditKb, AFailingItemKeepsTheReportsBeforeItAndRewritesNoRelationship) {
    testkit::TempDir given;
    testkit::write_file(given / "rel.json", R"({"a-1.0-1.el7.noarch": {"is_uncompatible": true}})");
    PkgHarvestMap map = items(
        {"a-1.0-1.el7.noarch", "b-1.0-1.el7.noarch", "c-1.0-1.el7.noarch", "/opt/d", "/opt/e"});
    // A provider that is no text: the collection result was damaged.
    map.at("c-1.0-1.el7.noarch").set_field("rpm_requires", Json{{"libc", 5}});
    HarvestKindRecord base_info;
    testkit::LogCapture log;
    FitAudit check(given.str(), std::move(map), base_info);
    EXPECT_ANY_THROW(check.run());

    std::vector<std::string> reports;
    for (const auto& entry :
         fs::directory_iterator(run_dir(base_info.uuid()) / "software_report")) {
        reports.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(reports,
                UnorderedElementsAre("a-1.0-1.el7.noarch.json", "b-1.0-1.el7.noarch.json"));
    EXPECT_FALSE(fs::exists(run_dir(base_info.uuid()) / "software_relation"));
    EXPECT_THAT(log.messages(), testing::Not(testing::Contains("Check finished!")));
}

TEST_F(FitAuditKb, AnEmptyCollectionStillCopiesTheRelationshipFiles) {
    testkit::TempDir given;
    const std::string content = R"({"a": {"package_name": "a", "is_uncompatible": true}})";
    testkit::write_file(given / "rel.json", content);
    HarvestKindRecord base_info;
    // The directory is made first so that is_empty has something to inspect. The check must add no
    // report to it.
    fs::create_directories(run_dir(base_info.uuid()) / "software_report");  // an earlier run's
    testkit::LogCapture log;
    // "a" is no judged item, so the file is copied unchanged.
    FitAudit(given.str() + "/rel.json", {}, base_info).run();

    EXPECT_TRUE(fs::is_empty(run_dir(base_info.uuid()) / "software_report"));
    EXPECT_EQ(utils::load_json_file(
                  (run_dir(base_info.uuid()) / "software_relation" / "rel.json").string()),
              Json::parse(content));
    EXPECT_THAT(log.messages(), testing::Contains("Check finished!"));
}

// Item names and relationship files whose names, with the writer's ".json" and ".tmp",
// pass the file-name limit: each gets a file of its own under a shortened name that the
// log maps back to the item, and nothing is lost.
TEST_F(FitAuditKb, LongNamesAreShortenedAndLogged) {
    // Each '/' becomes '#', so this name plus ".json" and ".tmp" reaches 257 characters, past the
    // 255 limit. longer and longer_twin differ only in their last character, yet must still land
    // in separate files.
    const std::string long_path = "/opt/" + std::string(243, 'a');  // 248 characters
    const std::string longer = "/opt/" + std::string(300, 'b');
    const std::string longer_twin = longer.substr(0, longer.size() - 1) + "c";
    const std::vector<std::string> names = {long_path, longer, longer_twin, "kbshell-1-1.noarch"};
    testkit::TempDir given;
    // 252 + 4 is 256, so the copy also needs a shortened name.
    const std::string relation_name = std::string(247, 'r') + ".json";  // 252 characters
    const std::string content = R"({")" + longer + R"(": {"is_uncompatible": true}})";
    testkit::write_file(given / relation_name, content);
    HarvestKindRecord base_info;
    testkit::LogCapture log;
    FitAudit(given.str(), items(names), base_info).run();
    EXPECT_THAT(log.messages(), testing::Contains("Check finished!"));

    std::map<std::string, std::string> report_of_item;
    for (const auto& line : log.at(logger::Level::INFO)) {
        const std::string head = "The results for ";
        const auto saved = line.find(" are saved: ");
        // 12 is the length of " are saved: ".
        if (line.starts_with(head) && saved != std::string::npos)
            report_of_item[line.substr(head.size(), saved - head.size())] = line.substr(saved + 12);
    }
    // Exactly one saved line per item is expected.
    ASSERT_EQ(report_of_item.size(), names.size());
    std::set<std::string> files;
    for (const auto& name : names) {
        const fs::path report = report_of_item.at(name);
        SCOPED_TRACE(report.filename().string());
        EXPECT_TRUE(fs::is_regular_file(report));
        // The + 4 leaves room for a ".tmp" suffix on the name.
        EXPECT_LE(report.filename().string().size() + 4, 255u);
        EXPECT_EQ(report.parent_path(), run_dir(base_info.uuid()) / "software_report");
        files.insert(report.string());
        // The warning is required here only for names longer than 200 characters, which excludes
        // kbshell.
        if (name.size() > 200) {
            EXPECT_THAT(
                log.at(logger::Level::WARNING),
                testing::Contains(name + " is too long for a file name, its results go to " +
                                  report.filename().string()));
        }
    }
    // Distinct paths show that the twins did not collide.
    EXPECT_EQ(files.size(), names.size());
    EXPECT_TRUE(
        fs::exists(run_dir(base_info.uuid()) / "software_report" / "kbshell-1-1.noarch.json"));

    std::vector<fs::path> copies;
    for (const auto& entry :
         fs::directory_iterator(run_dir(base_info.uuid()) / "software_relation"))
        copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_LE(copies[0].filename().string().size() + 4, 255u);
    // The shortened copy still receives the verdict of the judged item.
    EXPECT_EQ(utils::load_json_file(copies[0].string())[longer]["is_uncompatible"], false);
}

// "~name" entries of an account that only the directory service knows, as LDAP or SSSD
// users are, resolve to its home.
TEST_F(FitAuditKb, EntriesInTheHomeOfADirectoryAccount) {
    testkit::TempDir home;
    testkit::write_file(home / "rel.json", "{}");
    testkit::write_file(home / "more" / "other.json", "{}");
    testkit::add_directory_account("dirkid", home.path());
    testkit::add_directory_account("-dirdash", home / "more");
    HarvestKindRecord base_info;
    // The name after ~ may start with '-'. An unknown account is not expanded: the entry is taken
    // relative to the current directory and reported missing. Found paths come back in entry
    // order.
    FitAudit check("~dirkid/rel.json, ~-dirdash/other.json, ~nobody-known-here/x.json", {},
                   base_info);
    testkit::LogCapture log;
    EXPECT_EQ(check._parse_relationship_files(),
              (std::vector<std::string>{(home / "rel.json").string(),
                                        (home / "more" / "other.json").string()}));
    EXPECT_THAT(log.at(logger::Level::WARNING),
                ElementsAre("file " + (fs::current_path() / "~nobody-known-here/x.json").string() +
                            " not exists"));
}

// An entry that cannot be resolved or listed is reported like a missing one, and the
// entries after it are still taken.
TEST_F(FitAuditKb, EntriesThatCannotBeReadAreReportedAsMissing) {
    testkit::TempDir given;
    // Mode 0755 lets the unprivileged user still enter the directory itself.
    fs::permissions(given.path(), fs::perms(0755));
    // A self-referring link and a link into it cannot be resolved, and the locked directory cannot
    // be listed without root.
    fs::create_symlink(given / "loop", given / "loop");
    fs::create_symlink(given / "loop", given / "into_loop.json");
    fs::create_directories(given / "locked");
    testkit::write_file(given / "locked" / "hidden.json", "{}");
    fs::permissions(given / "locked", fs::perms(0));
    testkit::write_file(given / "rel.json", R"({"a": {"is_uncompatible": true}})");
    const std::string entries = (given / "loop").string() + "," +
                                (given / "into_loop.json").string() + "," +
                                (given / "locked").string() + "," + (given / "rel.json").string();
    HarvestKindRecord base_info;
    FitAudit check(entries, {}, base_info);

    testkit::LogCapture log;
    {
        // Root reads any folder: the entries are taken as a user without that power.
        ASSERT_EQ(::seteuid(65534), 0);
        // The destructor puts root back whenever the block ends, so the run below and later tests
        // act as root again.
        struct Restore {
            ~Restore() { EXPECT_EQ(::seteuid(0), 0); }
        } restore;
        EXPECT_EQ(check._parse_relationship_files(),
                  std::vector<std::string>{(given / "rel.json").string()});
    }
    EXPECT_THAT(log.at(logger::Level::WARNING),
                ElementsAre("file " + (given / "loop").string() + " not exists",
                            "file " + (given / "into_loop.json").string() + " not exists",
                            "file " + (given / "locked").string() + " not exists"));

    // The whole check, as root: the loops are skipped and the rest is copied.
    check.run();
    EXPECT_TRUE(fs::exists(run_dir(base_info.uuid()) / "software_relation" / "rel.json"));
    EXPECT_TRUE(fs::exists(run_dir(base_info.uuid()) / "software_relation" / "hidden.json"));
    EXPECT_THAT(log.messages(), testing::Contains("Check finished!"));
}

}  // namespace
}  // namespace vorn::fit_audit
