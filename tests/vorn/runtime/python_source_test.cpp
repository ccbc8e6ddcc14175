#include "vorn/runtime/python_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace vorn::runtime {
namespace {

using Names = std::vector<std::optional<std::string>>;
using Outcome = PythonImportScan::Outcome;

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PythonSource, CollectsImportsAtEveryDepth) {
    const std::string source =
        "import os, sys\n"
        "import numpy.linalg as la\n"
        "from requests.auth import AuthBase\n"
        "from . import utils\n"
        "from ..pkg.sub import x\n"
        "def f():\n"
        "    import yaml\n"
        "class C:\n"
        "    try:\n"
        "        from lxml import etree\n"
        "    except ImportError:\n"
        "        pass\n";
    PythonImportScan scan = scan_python_imports(source);
    ASSERT_EQ(scan.outcome, Outcome::parsed) << scan.error_text;
    EXPECT_EQ(sorted(scan.modules), sorted(Names{"os", "sys", "numpy.linalg", "requests.auth",
                                                 std::nullopt, "pkg.sub", "yaml", "lxml"}));
}

TEST(PythonSource, TellsSyntaxErrorsFromOtherFailures) {
    PythonImportScan python2 = scan_python_imports("import os\nprint 'hello'\n");
    EXPECT_EQ(python2.outcome, Outcome::syntax_error);
    EXPECT_TRUE(python2.modules.empty());
    EXPECT_NE(python2.error_text.find("line 2"), std::string::npos) << python2.error_text;

    EXPECT_EQ(scan_python_imports("if x:\nimport os\n").outcome, Outcome::syntax_error);
    // Text that is no UTF-8 never reaches the grammar.
    PythonImportScan bad = scan_python_imports("import os\n\xff\n");
    EXPECT_EQ(bad.outcome, Outcome::other_error);
    EXPECT_NE(bad.error_text.find("utf-8"), std::string::npos) << bad.error_text;
    EXPECT_EQ(scan_python_imports("").outcome, Outcome::parsed);
}

// The parser joins a dotted module name anew at every dot and keeps every partial name,
// so an import of 100,000 parts would take gigabytes and minutes: such text is not
// parsed, in whatever layout the grammar allows, while long names of real code still
// are, and so are attribute chains, which cost the parser a node per part.
TEST(PythonSource, RefusesDottedNamesThatWouldExhaustMemory) {
    const auto parts = [](const std::string& joint, std::size_t count) {
        std::string name = "a";
        for (std::size_t i = 1; i < count; ++i) name += joint + "a";
        return name;
    };
    const struct {
        std::string text;
        Outcome outcome;
        bool refused;  // for its dotted names, before the parser runs
    } cases[] = {
        {"import " + parts(".", 100000) + "\n", Outcome::other_error, true},
        {"from " + parts(" . ", 60000) + " import x\n", Outcome::other_error, true},
        {"import os, " + parts(".\\\n", 60000) + "\n", Outcome::other_error, true},
        {"import " + parts(".", 2000) + "\n", Outcome::parsed, false},
        {"import os.path\nx = " + parts(".", 2000) + "\n", Outcome::parsed, false},
        {"import os\nx = " + parts(".", 100000) + "\n", Outcome::other_error, false},
    };
    for (const auto& [text, outcome, refused] : cases) {
        const PythonImportScan scan = scan_python_imports(text);
        EXPECT_EQ(scan.outcome, outcome) << text.substr(0, 20);
        EXPECT_EQ(scan.error_text.find("dotted names") != std::string::npos, refused)
            << text.substr(0, 20) << ": " << scan.error_text;
    }
}

TEST(PythonSource, LeavesSignalHandlingAloneAndServesAnyThread) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    scan_python_imports("import os\n");
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);

    std::vector<std::thread> threads;
    std::vector<Names> found(4);
    for (std::size_t i = 0; i < found.size(); ++i) {
        threads.emplace_back([&, i] { found[i] = scan_python_imports("import json\n").modules; });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& names : found) EXPECT_EQ(names, Names{"json"});
}

}  // namespace
}  // namespace vorn::runtime
