// The whole audit on a small world whose destination requires use versions that RPM
// orders in its own way: "0" releases, tildes, carets, epochs left out and given, and
// "with" ranges over two builds of one package. Every require the audit reports missing
// must be one that RPM's own dependency check over the destination packages finds unmet,
// and the requires that are really unmet must be reported; the plan is also set beside
// testsolv's for a distupgrade of the same system.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "pkg_audit_e2e.hpp"
#include "pkg_audit_solver_plan.hpp"
#include "testkit/repo_fixture.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using pkg_audit_test::Collection;
using testkit::RpmSpec;
using Requires = std::set<std::pair<std::string, std::string>>;  // (package, require)

RpmSpec installed(const std::string& name, const std::string& version = "1.0",
                  const std::string& release = "1.el7", const std::string& epoch = "") {
    return {.name = name, .version = version, .release = release, .epoch = epoch};
}

RpmSpec upgrade(const std::string& name, std::vector<std::string> requires_) {
    return {.name = name, .version = "2.0", .release = "1.nv6", .requires_ = std::move(requires_)};
}

// Each application is installed at 1.0 and upgraded to 2.0.
const std::vector<std::string>& applications() {
    static const std::vector<std::string> names = {
        "zeroapp",    "tildeapp",     "caretapp",    "epochapp",  "rangeapp",
        "releaseapp", "epochneedapp", "epochcapapp", "absentapp", "outrangeapp"};
    return names;
}

const std::vector<RpmSpec>& source_specs() {
    static const std::vector<RpmSpec> specs = [] {
        std::vector<RpmSpec> all;
        for (const auto& name : applications()) all.push_back(installed(name));
        all.push_back(installed("libc6", "2.17", "317.el7"));
        all.push_back(installed("epochlib", "1.0", "1.el7", "1"));
        // Checked against the configured "grub2-common >= 1:2.04-8".
        all.push_back(installed("grub2-common", "2.02", "0.87.el7", "1"));
        return all;
    }();
    return specs;
}

const std::vector<RpmSpec>& oracle_destination_specs() {
    static const std::vector<RpmSpec> specs = {
        // A "0" release is a release: 2.36-9 is above 2.36-0 (and not above a bare 2.36).
        upgrade("zeroapp", {"libc6 > 2.36-0", "libmount > 1:2.39.5-0"}),
        // A tilde sorts before anything, even the end of the version.
        upgrade("tildeapp", {"libicu72 >= 72.1~rc-1", "icu-data >= 72.1~beta",
                             "dmsetup >= 2:1.02.185-2.nv1~", "libreadline8 >= 8.2~beta-0"}),
        // A caret sorts after the end of the version, before any further part.
        upgrade("caretapp", {"caretlib >= 1.0^git1", "caretlib < 1.0.1", "caretlib > 1.0"}),
        // A require without an epoch compares as epoch 0.
        upgrade("epochapp", {"epochlib >= 2.0", "epochlib >= 1:2.0-1", "epochlib >= 0:1.5"}),
        // Both parts of a "with" range in one package: foo 1.5, not foo 2.5.
        upgrade("rangeapp", {"(foo >= 1.0 with foo < 2.0)"}),
        // Really unmet, one to a package (testsolv names one unmet require of each
        // package it cannot install, and a rich require hides the others of its package
        // from Debian's build): a release above the one there, an epoch above the one
        // there, a bound without epoch below 1:2.0, a name nothing provides, a range whose
        // halves each build of foo meets one of, and neither both.
        upgrade("releaseapp", {"libc6 > 2.36-9"}),
        upgrade("epochneedapp", {"epochlib >= 2:1.0"}),
        upgrade("epochcapapp", {"epochlib < 3.0"}),
        upgrade("absentapp", {"nosuchlib >= 1.0~beta"}),
        upgrade("outrangeapp", {"(foo > 1.5 with foo < 2.5)"}),
        {.name = "libc6", .version = "2.36", .release = "9"},
        {.name = "libmount", .version = "2.39.5", .release = "1", .epoch = "1"},
        {.name = "libicu72",
         .version = "72.1",
         .release = "3",
         .provides = {"icu-data = 72.1~rc-1"}},
        {.name = "dmsetup", .version = "1.02.185", .release = "2.nv1", .epoch = "2"},
        {.name = "libreadline8", .version = "8.2", .release = "1"},
        {.name = "caretlib", .version = "1.0^git2", .release = "1"},
        {.name = "epochlib", .version = "2.0", .release = "1", .epoch = "1"},
        {.name = "foo", .version = "1.5", .release = "1"},
        {.name = "foo", .version = "2.5", .release = "1"},
        {.name = "grub2-common", .version = "2.06", .release = "1.nv6", .epoch = "1"},
    };
    return specs;
}

// What RPM's dependency check over the repository's packages finds unmet.
Requires rpm_unmet_requires(const fs::path& packages) {
    Requires unmet;
    std::istringstream lines(
        testkit::shell("/usr/bin/python3 '" +
                       (testkit::source_dir() / "tests/data/rpm/rpm_unmet_requires.py").string() +
                       "' '" + packages.string() + "'"));
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) unmet.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
    return unmet;
}

std::string lines(const Requires& requires_) {
    std::string text;
    for (const auto& [package, require] : requires_)
        text += package + " require: " + require + "\n";
    return text;
}

class PkgAuditRequiresBesideRpm : public ::testing::Test {
  protected:
    // The world is built once for the suite; rpmbuild's packages are kept in the build
    // tree for later runs.
    static void SetUpTestSuite() {
        world_ = new testkit::TempDir();
        const fs::path& root = world_->path();
        {
            testkit::PrivateRpmDb rpmdb;
            rpmdb.install(testkit::build_rpms(root / "src-build", source_specs()));
            fs::copy(rpmdb.dbpath(), root / "src-rpmdb", fs::copy_options::recursive);
        }
        const fs::path packages = root / "dest-repo" / "Packages";
        fs::create_directories(packages);
        for (const auto& rpm : testkit::build_rpms(root / "dest-build", oracle_destination_specs()))
            fs::copy_file(rpm, packages / rpm.filename());
        testkit::shell("createrepo_c --quiet --database --compress-type=bz2 '" +
                       (root / "dest-repo").string() + "'");
        collection_ = new Collection(pkg_audit_test::collect_rpmdb(root / "src-rpmdb"));
    }
    static void TearDownTestSuite() {
        delete collection_;
        delete world_;
        collection_ = nullptr;
        world_ = nullptr;
    }

    static fs::path root() { return world_->path(); }

    // The whole audit over the served repository; its check result file as written.
    static runtime::Json audit_check_result() {
        fs::remove_all(configs::OUTPUT_DIR + "/" + configs::MIGRATION_AUDIT);
        fs::remove_all(configs::OUTPUT_DIR + "/" + configs::MIGRATION_AUDIT_DEBUG);
        repo_test::HttpServer server(root());
        PkgAudit audit(PkgAuditOptions{
            .repo_sources = server.url("dest-repo"),
            .src_base_info = &collection_->base_info,
            .src_collect_results = &collection_->records,
            .target_os_name = "Norvane6.2-LTS",
        });
        audit.run();
        return runtime::Json::parse(
            pkg_audit_test::read_results(audit).at("migration-audit/check_result-JOB_ID.json"));
    }

    static testkit::TempDir* world_;
    static Collection* collection_;
};

testkit::TempDir* PkgAuditRequiresBesideRpm::world_ = nullptr;
Collection* PkgAuditRequiresBesideRpm::collection_ = nullptr;

TEST_F(PkgAuditRequiresBesideRpm, ReportsMissingOnlyTheRequiresRpmFindsUnmet) {
    const Requires reported = pkg_audit_test::missing_requires(audit_check_result());
    const Requires unmet = rpm_unmet_requires(root() / "dest-repo" / "Packages");

    // The world holds what it is meant to: RPM itself finds these requires unmet and
    // every other one met.
    const Requires really_unmet = {
        {"absentapp-2.0-1.nv6.noarch.rpm", "nosuchlib >= 1.0~beta"},
        {"epochcapapp-2.0-1.nv6.noarch.rpm", "epochlib < 3.0"},
        {"epochneedapp-2.0-1.nv6.noarch.rpm", "epochlib >= 2:1.0"},
        {"outrangeapp-2.0-1.nv6.noarch.rpm", "(foo > 1.5 with foo < 2.5)"},
        {"releaseapp-2.0-1.nv6.noarch.rpm", "libc6 > 2.36-9"}};
    ASSERT_EQ(lines(unmet), lines(really_unmet));

    Requires false_errors;
    for (const auto& pair : reported)
        if (!unmet.contains(pair)) false_errors.insert(pair);
    EXPECT_EQ(lines(false_errors), "") << "reported missing, but RPM finds them met";
    Requires not_reported;
    for (const auto& pair : really_unmet)
        if (!reported.contains(pair)) not_reported.insert(pair);
    EXPECT_EQ(lines(not_reported), "") << "unmet, but not reported";
}

// Where the audit's rules differ from a solver's on purpose, with the reason.
const std::map<std::string, std::string>& intended_differences() {
    static const std::map<std::string, std::string> table = {
        // The audit maps a package whose destination needs what nothing provides and
        // reports the missing require; the solver can only erase it.
        {"replaced only audit absentapp-1.0-1.el7.noarch -> absentapp-2.0-1.nv6.noarch.rpm",
         "mapped, require reported missing"},
        {"replaced only audit epochneedapp-1.0-1.el7.noarch -> "
         "epochneedapp-2.0-1.nv6.noarch.rpm",
         "mapped, require reported missing"},
        {"replaced only audit epochcapapp-1.0-1.el7.noarch -> epochcapapp-2.0-1.nv6.noarch.rpm",
         "mapped, require reported missing"},
        {"replaced only audit releaseapp-1.0-1.el7.noarch -> releaseapp-2.0-1.nv6.noarch.rpm",
         "mapped, require reported missing"},
        // Debian's libsolv is built without rich dependencies: testsolv ignores a "with"
        // require, which the audit meets with an extra install or reports missing.
        {"extra only audit foo-1.5-1.noarch.rpm", "rich require, with"},
        {"missing only audit outrangeapp-2.0-1.nv6.noarch.rpm require: (foo > 1.5 with foo < "
         "2.5)",
         "rich require, with"},
    };
    return table;
}

TEST_F(PkgAuditRequiresBesideRpm, AgreesWithLibsolvExceptWhereItsRulesDiffer) {
    const runtime::Json check = audit_check_result();
    const auto found = pkg_audit_test::solver_disagreements(
        check, root() / "src-rpmdb", root() / "dest-repo", intended_differences());
    EXPECT_EQ(found.unexpected, "") << "decisions where the audit and libsolv disagree";
    EXPECT_EQ(found.stale, "") << "listed differences that no longer occur";
}

}  // namespace
}  // namespace vorn::pkg_audit
