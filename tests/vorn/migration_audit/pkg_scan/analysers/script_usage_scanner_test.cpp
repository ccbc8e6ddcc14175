/*
 * Exercises PythonImport and ScriptUsageScanner. PythonImport reads a Python script and returns
 * the top-level names of the modules it imports, leaving out those in a standard-library list
 * file. ScriptUsageScanner turns those names into dependency records. The fixture writes a small
 * list before each test and gives every test a temporary directory for its scripts, and some tests
 * swap in the installed list. LogCapture collects log messages by level so that warnings and
 * errors can be checked.
 */
#include "vorn/migration_audit/pkg_scan/analysers/script_usage_scanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../scan_world.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::script_usage_scanner {
namespace {

using logger::Level;
using Names = std::vector<std::string>;

// Takes its argument by value and returns it sorted, so results can be compared without depending
// on their order.
Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

class PythonImportTest : public ::testing::Test {
  protected:
    // One name per line; the spaces around " sys " must be trimmed, since sys never shows up in
    // the results below.
    void SetUp() override { testkit::write_stdlib_list("os\n sys \nimportlib\n"); }

    std::string script(const std::string& name, const std::string& text) {
        auto path = dir / name;
        testkit::write_file(path, text);
        return path.string();
    }

    testkit::TempDir dir;
    PythonImport python_import;
};

// Only the first dotted part counts (numpy.linalg gives numpy) and yaml appears once despite two
// imports. Relative imports give the module after the dots (..pkg.sub gives pkg), while "from .
// import utils" gives nothing. Imports inside functions and try blocks count. The filter is
// case-sensitive, so OS stays.
TEST_F(PythonImportTest, KeepsTopLevelNonStandardModulesOfEveryDepth) {
    auto path = script("tool.py",
                       "import os, sys\n"
                       "import numpy.linalg as la\n"
                       "from requests.auth import AuthBase\n"
                       "import yaml\nimport yaml.constructor\n"
                       "from . import utils\nfrom .models import load\nfrom ..pkg.sub import x\n"
                       "def f():\n    import lxml.etree\n"
                       "try:\n    import simplejson\nexcept ImportError:\n    pass\n"
                       "import OS\n");
    testkit::LogCapture log;
    EXPECT_EQ(sorted(python_import.get_imports(path)),
              (Names{"OS", "lxml", "models", "numpy", "pkg", "requests", "simplejson", "yaml"}));
    EXPECT_TRUE(log.messages().empty());
}

// A script that does not parse, here because of a print statement, is retried with the second text
// of get_contents_list. That text keeps only import lines, each rewritten as "import <module> ".
TEST_F(PythonImportTest, FallsBackToTheImportLinesOfOtherPythonVersions) {
    testkit::LogCapture log;
    auto python2 = script("py2.py", "import os\nfrom yaml import load\r\nprint 'hello'\r\n");
    EXPECT_EQ(python_import.get_imports(python2), Names{"yaml"});
    EXPECT_TRUE(log.messages().empty());

    // Reduced, "from importlib import util" becomes "import ", which does not parse either.
    auto lost = script("lost.py", "import os\nfrom importlib import util\nprint 'x'\n");
    EXPECT_TRUE(python_import.get_imports(lost).empty());
    // When neither text parses, the result is empty and one warning names the file.
    EXPECT_EQ(log.at(Level::WARNING), Names{"Unsupported Python version currently: " + lost});

    auto contents = PythonImport::get_contents_list(python2);
    // The first text is the script itself with CRLF line ends turned into LF.
    EXPECT_EQ(contents[0], "import os\nfrom yaml import load\nprint 'hello'\n");
    EXPECT_EQ(contents[1], "import os\nimport yaml \n");
}

// Only a parse that finds no import at all starts the import-line pass, which here catches an
// import inside a string literal.
TEST_F(PythonImportTest, ParsesTheImportLinesOnlyWhenTheWholeTextGaveNothing) {
    auto in_string = script("doc.py", "x = '''\nimport foo \n'''\n");
    EXPECT_EQ(python_import.get_imports(in_string), Names{"foo"});
    // The absent module of "from . import x" is an answer: no second parse.
    auto relative = script("rel.py", "from . import x\nx = '''\nimport foo \n'''\n");
    EXPECT_TRUE(python_import.get_imports(relative).empty());
}

// A chain of 300000 attributes makes the parser fail on recursion. That gives one warning with the
// parser's message and one error naming the file, and the import-line pass still finds yaml.
TEST_F(PythonImportTest, OtherParserFailuresAreLoggedAndTheImportLinesTried) {
    testkit::LogCapture log;
    std::string deep = "x = a";
    for (int i = 0; i < 300000; ++i) deep += ".a";
    auto path = script("deep.py", "import yaml\n" + deep + "\n");
    EXPECT_EQ(python_import.get_imports(path), Names{"yaml"});
    ASSERT_EQ(log.at(Level::WARNING).size(), 1u);
    EXPECT_NE(log.at(Level::WARNING)[0].find("recursion"), std::string::npos);
    EXPECT_EQ(log.at(Level::ERROR), Names{"Ast parsing exception: " + path});
}

// A missing file, a directory and a byte that is not valid UTF-8 each give exactly one warning and
// no names.
TEST_F(PythonImportTest, UnreadableScriptsGiveAWarningAndNothing) {
    std::filesystem::create_directories(dir / "folder.py");
    const std::string paths[] = {(dir / "missing.py").string(), (dir / "folder.py").string(),
                                 script("latin1.py", "import caf\xe9\n")};
    for (const auto& path : paths) {
        testkit::LogCapture log;
        EXPECT_TRUE(python_import.get_imports(path).empty()) << path;
        EXPECT_EQ(log.at(Level::WARNING).size(), 1u) << path;
    }
    // Without the list, a readable script fails; an unreadable one never gets that far.
    std::filesystem::remove(testkit::stdlib_list_path());
    // python_import was built before the removal, so the list is read during get_imports rather
    // than held from construction.
    EXPECT_THROW(python_import.get_imports(script("ok.py", "import os\n")),
                 runtime::FileNotFoundError);
    EXPECT_TRUE(python_import.get_imports(paths[0]).empty());
}

TEST_F(PythonImportTest, InstalledListNamesTheStandardLibrary) {
    testkit::install_stdlib_list();
    // load_stdlib returns a set that is queried with count.
    auto stdlib = PythonImport::load_stdlib();
    // Python 3 names, and Python 2.7's, which CentOS 7 scripts import.
    for (const char* name : {"os", "sys", "json", "asyncio", "__future__", "urllib2",
                             "ConfigParser", "Queue", "cPickle", "StringIO", "commands"})
        EXPECT_TRUE(stdlib.count(name)) << name;
    for (const char* name : {"yaml", "requests", "six"}) EXPECT_FALSE(stdlib.count(name)) << name;
}

// With the installed list, every Python 2 module on these lines is standard, so only yaml is left.
TEST_F(PythonImportTest, APythonTwoScriptImportsOnlyTheStandardLibrary) {
    testkit::install_stdlib_list();
    const auto path = script("legacy.py",
                             "#!/usr/bin/python\nimport urllib2, ConfigParser, Queue, cPickle\n"
                             "import StringIO, commands\nfrom yaml import load\n");
    EXPECT_EQ(python_import.get_imports(path), Names{"yaml"});
}

// Matching is case-sensitive, and the bare "python" is not owned.
TEST(ScriptUsageScanner, OwnsPythonImportTypes) {
    EXPECT_TRUE(ScriptUsageScanner::is_owner("python_import"));
    EXPECT_TRUE(ScriptUsageScanner::is_owner("python_import_extra"));
    EXPECT_FALSE(ScriptUsageScanner::is_owner("rpm_require"));
    EXPECT_FALSE(ScriptUsageScanner::is_owner("python"));
    EXPECT_FALSE(ScriptUsageScanner::is_owner("Python_import"));
}

// analyse gives one record per distinct non-standard top-level module across all scripts, and puts
// the records it is passed after the new ones. The source and target packages come from the
// knowledge base: kbmodextra has a source but no target, and requests, which is unknown, gets
// neither.
TEST(ScriptUsageScanner, RecordsEveryNonStandardModuleOnceWithBothPackages) {
    testkit::install_sample_kb_and_check();
    testkit::install_stdlib_list();
    testkit::TempDir dir;
    testkit::write_file(dir / "a.py", "import kbmod\nimport requests\nimport os\n");
    testkit::write_file(dir / "b.py",
                        "import kbmod.sub\nfrom kbmodextra import x\nimport requests.adapters\n");
    NestedReliantRecord earlier({.name = "earlier"});
    std::vector<NestedReliantRecord> result{earlier};
    ScriptUsageScanner scanner;
    auto records =
        scanner.analyse("anything", {(dir / "a.py").string(), (dir / "b.py").string()}, result);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records.back().name, "earlier");
    std::map<std::string, std::pair<std::string, std::string>> found;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        EXPECT_EQ(records[i].dep_type, "python_import");
        EXPECT_EQ(records[i].dep_from, "python script");
        found[records[i].name] = {records[i].src_package, records[i].target_package};
    }
    EXPECT_EQ(found["kbmod"].first, "python3-kbmod-2.0-1.el7.noarch.rpm");
    EXPECT_EQ(found["kbmod"].second, "python3-kbmod-2.1-1.nv6.noarch.rpm");
    EXPECT_EQ(found["kbmodextra"].first, "python3-kbmod-2.0-1.el7.noarch.rpm");
    EXPECT_EQ(found["kbmodextra"].second, "");
    EXPECT_EQ(found["requests"], std::make_pair(std::string(), std::string()));

    // The type argument does not switch the scan off ("anything" worked above). With no scripts,
    // or only standard imports, just the earlier record comes back.
    EXPECT_EQ(scanner.analyse("python_import", {}, result).size(), 1u);
    testkit::write_file(dir / "std.py", "import os, json\n");
    EXPECT_EQ(scanner.analyse("python_import", {(dir / "std.py").string()}, result).size(), 1u);
}

}  // namespace
}  // namespace vorn::script_usage_scanner
