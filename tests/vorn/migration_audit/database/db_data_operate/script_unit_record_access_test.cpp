/*
 * Tests how PythonModuleDataOp finds the package for a Python module in the source distribution's
 * sample primary and filelists databases. A capability that names the module is tried first;
 * otherwise the site-packages directories are matched with LIKE and the package with the most
 * matching rows wins.
 */
#include "vorn/migration_audit/database/db_data_operate/script_unit_record_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::script_unit_record_access {
namespace {

const std::string kSrcPrimary = testkit::sample_primary(testkit::kSampleSource);
const std::string kSrcFilelists = testkit::sample_filelists(testkit::kSampleSource);

// The cases show capability priority, row counts, the case-insensitive LIKE match and "_" matching
// any single character.
TEST(PythonModuleDataOpTest, CapabilityFirstThenSitePackagesDirectories) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"kbyaml", "python3-kbyaml-5.1-1.el7.noarch.rpm"},  // declared, though compat has 2 dirs
        {"kbtwo", "python3-kbyaml-compat-1.0-1.el7.noarch.rpm"},  // two rows beat one
        {"kbmod", "python3-kbmod-2.0-1.el7.noarch.rpm"},          // kbmod, kbmod/sub, kbmodextra
        {"kbdirmod", "python3-kbyaml-compat-1.0-1.el7.noarch.rpm"},
        {"KBDIRMOD", "python3-kbyaml-compat-1.0-1.el7.noarch.rpm"},  // LIKE ignores ASCII case
        {"kb_irmod", "python3-kbyaml-compat-1.0-1.el7.noarch.rpm"},  // "_" matches any character
        {"nothing", ""},
    };
    for (const auto& [module, expected] : cases) {
        EXPECT_EQ(
            PythonModuleDataOp::find_software_by_python_module(module, kSrcPrimary, kSrcFilelists),
            expected)
            << module;
    }
    // The filelists database is opened only when no capability names the module.
    EXPECT_EQ(PythonModuleDataOp::find_software_by_python_module("kbyaml", kSrcPrimary,
                                                                 "/nonexistent/f.sqlite"),
              "python3-kbyaml-5.1-1.el7.noarch.rpm");
    // The filelists database is needed for kbmod, so its bad path throws BaseCustomException; a
    // bad primary path throws too.
    EXPECT_THROW(PythonModuleDataOp::find_software_by_python_module("kbmod", kSrcPrimary,
                                                                    "/nonexistent/f.sqlite"),
                 BaseCustomException);
    EXPECT_THROW(PythonModuleDataOp::find_software_by_python_module(
                     "kbmod", "/nonexistent/p.sqlite", kSrcFilelists),
                 BaseCustomException);
}

}  // namespace
}  // namespace vorn::script_unit_record_access
