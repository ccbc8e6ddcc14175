// The package lookups of the data operations against the sample knowledge base: require
// and file providers, the provider of a library name, of a Python module and of a Python
// version.
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_data_operate/binpkg_bundle_label_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/pkg_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/script_release_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/script_unit_record_access.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/database/installed_kb.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn {
namespace {

using binpkg_bundle_label_access::RpmPackageNameOp;
using pkg_record_access::CandidateRecord;
using pkg_record_access::PkgRecordAccess;
using script_release_record_access::PythonVersionDataOp;
using script_unit_record_access::PythonModuleDataOp;
using testkit::kSampleArch;
using testkit::kSampleSource;
using testkit::kSampleTarget;

// Evaluated once at static initialisation; sample_primary exists only when VORN_SAMPLE_KB is
// defined.
const std::string kSrcPrimary = testkit::sample_primary(kSampleSource);
const std::string kSrcFilelists = testkit::sample_filelists(kSampleSource);

// A primary database with the given provides rows (pkgKey, name, version) and packages
// (pkgKey, location_href).
std::string handmade_primary(const testkit::TempDir& dir, const std::string& rows) {
    // The file name is fixed inside the directory, so each TempDir supports one call: a second
    // call would extend the same file, and its CREATE TABLE would fail with runtime_error.
    const std::string db = (dir / "primary.sqlite").string();
    // The rows are appended after the two CREATE TABLE statements, so the inserts run only once
    // the tables exist.
    testkit::make_db(
        db,
        "CREATE TABLE provides (name TEXT, flags TEXT, epoch TEXT, version TEXT, release TEXT,"
        " pkgKey INTEGER);"
        "CREATE TABLE packages (pkgKey INTEGER PRIMARY KEY, pkgId TEXT, name TEXT, arch TEXT,"
        " version TEXT, epoch TEXT, release TEXT, location_href TEXT);" +
            rows);
    // The caller gets the path and can pass it straight to the lookups that take a database path.
    return db;
}

// The lookup counts the provides rows of each package and picks the highest count; on a tie it
// keeps the first package; with no match it returns "". A path that appears only in the file lists
// is not a provide.
TEST(PkgRecordAccessTest, ChoosesTheProviderWithTheMostProvides) {
    // These lookups take a distribution name rather than a path, so the sample knowledge base must
    // be installed where they look for it.
    testkit::install_sample_kb();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"kbtool", "tomcatkb-7.0-1.el7.noarch.rpm"},            // 6 provides beat 4, though later
        {"libkb.so.1()(64bit)", "kblib-1.0-1.el7.noarch.rpm"},  // equal counts: the first
        {"kbtwo", "python3-kbyaml-5.1-1.el7.noarch.rpm"},       // 4 provides beat 3
        {"/bin/sh", "kbshell-4.2.46-34.el7.noarch.rpm"},
        {"nothing", ""},
        {"/usr/bin/kbpython3", ""},  // a file, not a provide
    };
    // Streaming the name makes a failing case identify itself.
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(
            PkgRecordAccess::get_software_name_from_provides(name, kSampleSource, kSampleArch),
            expected)
            << name;
    }
    // The same name searched in the target distribution gives the target's package.
    EXPECT_EQ(
        PkgRecordAccess::get_software_name_from_provides("kbshell", kSampleTarget, kSampleArch),
        "kbshell-5.1-2.nv6.noarch.rpm");
}

// The owner of a path comes from the file lists; an unknown path gives "".
TEST(PkgRecordAccessTest, FindsTheOwnerOfAPath) {
    testkit::install_sample_kb();
    EXPECT_EQ(PkgRecordAccess::get_software_name_from_files("/usr/bin/kbpython3", kSampleSource,
                                                            kSampleArch),
              "kbpython-3.6.8-18.el7.noarch.rpm");
    EXPECT_EQ(
        PkgRecordAccess::get_software_name_from_files("/usr/bin/kbsh", kSampleTarget, kSampleArch),
        "kbshell-5.1-2.nv6.noarch.rpm");
    EXPECT_EQ(
        PkgRecordAccess::get_software_name_from_files("/usr/bin/none", kSampleSource, kSampleArch),
        "");
}

// Each matching provides row becomes one candidate, so a package can appear twice with different
// versions. A row without version data keeps nullopt in every version field.
TEST(PkgRecordAccessTest, GivesOneCandidatePerProvidesRow) {
    testkit::install_sample_kb();
    const auto [found, entries] =
        PkgRecordAccess::get_software_data_from_provides("kbtwo", kSampleSource, kSampleArch);
    EXPECT_TRUE(found);
    const std::vector<CandidateRecord> expected = {
        {"python3-kbyaml-5.1-1.el7.noarch.rpm", std::nullopt, std::nullopt, std::nullopt},
        {"python3-kbyaml-compat-1.0-1.el7.noarch.rpm", "0", "1", std::nullopt},
        {"python3-kbyaml-compat-1.0-1.el7.noarch.rpm", "0", "2", std::nullopt},
    };
    EXPECT_EQ(entries, expected);
    // to_json writes the fields in the order software_name, epoch, version, release, and writes
    // nullopt as null.
    EXPECT_EQ(
        entries[0].to_json().dump(),
        R"({"software_name":"python3-kbyaml-5.1-1.el7.noarch.rpm","epoch":null,"version":null,"release":null})");
    // No matching row gives found false and an empty vector.
    const auto none =
        PkgRecordAccess::get_software_data_from_provides("nothing", kSampleSource, kSampleArch);
    EXPECT_FALSE(none.first);
    EXPECT_TRUE(none.second.empty());
}

// An unknown distribution name throws BaseCustomException.
TEST(PkgRecordAccessTest, AnUnknownDistributionRaises) {
    testkit::install_sample_kb();
    EXPECT_THROW(PkgRecordAccess::get_software_name_from_provides("x", "nosuchos", kSampleArch),
                 BaseCustomException);
    // Once the installed primary database is deleted, the lookup throws instead of returning an
    // empty answer.
    std::filesystem::remove(testkit::installed_primary(kSampleSource));
    EXPECT_THROW(PkgRecordAccess::get_software_data_from_provides("x", kSampleSource, kSampleArch),
                 BaseCustomException);
}

// This lookup takes the database path directly. A bare library name also matches through its
// "()(64bit)" form, and a match that exists only as a 32-bit provide gives "".
TEST(RpmPackageNameOpTest, FindsTheProviderOfALibraryName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"libkb.so.1", "kblib-1.0-1.el7.noarch.rpm"},    // through "()(64bit)"
        {"libkbi.so.1", "zkbi64-1.0-1.el7.noarch.rpm"},  // the 32-bit answer is dropped
        {"libkb32.so", ""},                              // only a 32-bit package has it
        {"kbtool", "tomcatkb-7.0-1.el7.noarch.rpm"},
        {"libkb.so.1()(64bit)", "kblib-1.0-1.el7.noarch.rpm"},
        {"nothing()(64bit)", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(kSrcPrimary, name), expected)
            << name;
    }
    // No packages row has key -1, so the result is an empty string.
    EXPECT_EQ(RpmPackageNameOp::_search_location_href_by_pkg_key(kSrcPrimary, -1), "");
    // A database path that does not exist throws BaseCustomException.
    EXPECT_THROW(RpmPackageNameOp::search_package_name_by_file("/nonexistent/primary.sqlite", "x"),
                 BaseCustomException);
}

// Every "Packages/" folder is removed from location_href, not only the first one:
// 'a/Packages/b/Packages/c.rpm' becomes "a/b/c.rpm".
TEST(RpmPackageNameOpTest, RemovesEveryPackagesFolderFromTheLocation) {
    testkit::TempDir dir;
    const std::string db =
        handmade_primary(dir,
                         "INSERT INTO provides VALUES ('x', NULL, NULL, NULL, NULL, 1);"
                         "INSERT INTO provides VALUES ('y', NULL, NULL, NULL, NULL, 2);"
                         "INSERT INTO provides VALUES ('z', NULL, NULL, NULL, NULL, 3);"
                         "INSERT INTO packages (pkgKey, location_href) VALUES"
                         " (1, 'a/Packages/b/Packages/c.rpm'), (2, 'plain.rpm');");
    EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(db, "x"), "a/b/c.rpm");
    EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(db, "y"), "plain.rpm");
    // A provides row whose key has no packages row gives "" rather than an error.
    EXPECT_EQ(RpmPackageNameOp::search_package_name_by_file(db, "z"), "");  // no packages row
}

// A provided capability that names the module wins. Only when there is none are the site-packages
// directories in the file lists counted, and the package with more matching rows wins. The
// directory match uses SQL LIKE, so case and "_" act as the cases below show.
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
    // Every case reads both sample databases of the source distribution.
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
    // Without a capability the lookup needs the file lists, so the bad filelists path throws.
    EXPECT_THROW(PythonModuleDataOp::find_software_by_python_module("kbmod", kSrcPrimary,
                                                                    "/nonexistent/f.sqlite"),
                 BaseCustomException);
    // A bad primary path throws even when the filelists path is valid.
    EXPECT_THROW(PythonModuleDataOp::find_software_by_python_module(
                     "kbmod", "/nonexistent/p.sqlite", kSrcFilelists),
                 BaseCustomException);
}

// The version must match exactly: "3" and "3.6.8" give "", as does a version that only the target
// distribution has.
TEST(PythonVersionDataOpTest, FindsThePythonRuntimeOfAVersion) {
    EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version("3.6", kSrcPrimary),
              "kbpython-3.6.8-18.el7.noarch.rpm");  // keys 3 and 5 once each: the first
    EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version(
                  "3.9", testkit::sample_primary(kSampleTarget)),
              "python3-kbmod-2.1-1.nv6.noarch.rpm");
    // Each literal is copied into a std::string, so the empty string is also tested as a version.
    for (const std::string version : {"3", "3.6.8", "3.9", ""}) {
        EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version(version, kSrcPrimary), "")
            << version;
    }
    EXPECT_THROW(
        PythonVersionDataOp::find_software_by_python_version("3.6", "/nonexistent/p.sqlite"),
        BaseCustomException);
}

// Key 2 has two "python(abi)" rows against one for key 1, so key 2 wins.
TEST(PythonVersionDataOpTest, MoreRowsWinAndTheSuffixIsAdded) {
    testkit::TempDir dir;
    const std::string db =
        handmade_primary(dir,
                         "INSERT INTO provides VALUES ('python(abi)', 'EQ', '0', '3.6', NULL, 1);"
                         "INSERT INTO provides VALUES ('python(abi)', 'EQ', '0', '3.6', NULL, 2);"
                         "INSERT INTO provides VALUES ('python(abi)', 'EQ', '0', '3.6', NULL, 2);"
                         "INSERT INTO packages (pkgKey, location_href) VALUES"
                         " (1, 'Packages/one.rpm'), (2, 'Packages/two');");
    // 'Packages/two' loses its folder and gains the ".rpm" suffix, which gives "two.rpm".
    EXPECT_EQ(PythonVersionDataOp::find_software_by_python_version("3.6", db), "two.rpm");
}

}  // namespace
}  // namespace vorn
