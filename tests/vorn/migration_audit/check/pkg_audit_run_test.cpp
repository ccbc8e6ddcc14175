// The audit's driver and output: the run sequence with its log lines, the result files
// with the deletion reasons, the download records, the rpm dependency list, and the
// matching of the user's package names.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "pkg_audit_world.hpp"
#include "testkit/repo_fixture.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using pkg_audit_test::source_records;
using table_store_access::SqliteDatabaseOp;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Gives only the permission bits of a file, so a test can compare them with a value such as 0640;
// a path that cannot be stat'ed yields 0, which never equals an expected mode.
mode_t mode_of(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return 0;
    // The 0777 mask drops the file-type bits and the setuid, setgid and sticky bits: a regular
    // file with st_mode 0100640 gives 0640.
    return status.st_mode & 0777;
}

// Only INFO messages, so these exact-sequence checks ignore warnings and errors, which the tests
// read separately through log.at.
std::vector<std::string> info_lines(const testkit::LogCapture& log) {
    return log.at(logger::Level::INFO);
}

// Two repositories built from one rpmbuild batch: "first" holds foo, libfoo, both rpm
// builds and the mapping targets; "second" holds foo again, bar and the newer rpm.
class PkgAuditRun : public ::testing::Test {
  protected:
    // Every rpm is built once for the suite, and the picks below are positions in specs, so
    // reordering or inserting specs changes which repository holds which package.
    static void SetUpTestSuite() {
        world_ = new testkit::TempDir();
        const std::vector<testkit::RpmSpec> specs = {
            {.name = "foo", .version = "1.0"},   {.name = "libfoo", .version = "1.0"},
            {.name = "bar", .version = "2.0"},   {.name = "rpm", .version = "4.16"},
            {.name = "rpm", .version = "4.18"},  {.name = "plain", .version = "2.0"},
            {.name = "older", .version = "1.0"}, {.name = "Zeta", .version = "2.0"},
            {.name = "alpha", .version = "2.0"},
        };
        // One rpmbuild batch serves both repositories; the picks index this result in the order of
        // specs.
        const auto rpms = testkit::build_rpms(world_->path() / "build", specs);
        // Copies the chosen rpms into repo/Packages and runs createrepo_c there, giving the
        // repodata with the primary.sqlite databases the audit later loads.
        const auto index = [&](const std::string& repo, const std::vector<std::size_t>& picks) {
            const fs::path dir = world_->path() / repo;
            fs::create_directories(dir / "Packages");
            for (std::size_t pick : picks)
                fs::copy_file(rpms[pick], dir / "Packages" / rpms[pick].filename());
            testkit::shell("cd '" + dir.string() + "' && createrepo_c -q .");
        };
        // first: foo, libfoo, rpm 4.16, rpm 4.18, plain, older, Zeta and alpha.
        index("first", {0, 1, 3, 4, 5, 6, 7, 8});
        // second: foo again, bar and rpm 4.18; foo lying in both lets the download test see which
        // database answers.
        index("second", {0, 2, 4});
    }
    // Resetting the pointer after the delete keeps a later suite from reaching a freed directory.
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    static std::string source(const std::string& repo) {
        return "file://" + (world_->path() / repo).string();
    }

    // Each test gets a fresh base record (its OS name is later checked as src_os in the summary)
    // and an empty output folder, so result files of an earlier test cannot satisfy an existence
    // check.
    void SetUp() override {
        base_.add_os_name("centos7.9");
        base_.add_arch("x86_64");
        fs::remove_all(configs::OUTPUT_DIR);
    }

    // Fills the fields every test shares over whatever options are passed; records and base_ are
    // kept by pointer, so both must outlive the returned audit.
    std::unique_ptr<PkgAudit> audit(const pkg_harvest_record::PkgHarvestMap& records,
                                    const std::string& repo_sources, PkgAuditOptions options = {}) {
        options.repo_sources = repo_sources;
        options.src_base_info = &base_;
        options.src_collect_results = &records;
        options.target_os_name = "Norvane6.2-LTS";
        return std::make_unique<PkgAudit>(std::move(options));
    }

    // Builds output_path + "/" + prefix + job_id + suffix, for example check_result-<job id>.json,
    // the names the audit writes.
    std::string result_file(const PkgAudit& audit, const std::string& prefix,
                            const std::string& suffix = ".json") const {
        return audit.output_path + "/" + prefix + audit.job_id + suffix;
    }

    static testkit::TempDir* world_;
    harvest_kind_record::HarvestKindRecord base_;
    // An empty collection for tests that need no source packages.
    pkg_harvest_record::PkgHarvestMap no_records_;
};

testkit::TempDir* PkgAuditRun::world_ = nullptr;

TEST_F(PkgAuditRun, DownloadRecordsTakeTheFirstRepositoryThatHoldsTheExactFileName) {
    // The trailing slash on the second source checks that joined download addresses get no doubled
    // slash.
    auto audit_ptr = audit(no_records_, source("first") + "," + source("second") + "/");
    PkgAudit& audit = *audit_ptr;
    // Loaded first so dest_data holds the primary databases of both repositories, which the
    // address lookup searches.
    audit._load_dest_database();
    auto& verdict = audit.check_result;
    // A mapping, an extra install and a low-version pair each kind earns a download record; the
    // alpha and oo entries below must earn none.
    verdict.add_src_to_dest_pkg("foo-0.9-1.x86_64", "foo-1.0-1.noarch.rpm");
    verdict.add_dest_extra_install_pkg("bar-2.0-1.noarch.rpm");
    verdict.dest_low_version_pkg.emplace_back("plain-3.0-1.x86_64", "plain-2.0-1.noarch.rpm");
    // Served from the community repository only: no record.
    verdict.add_src_to_kzpkgs_pkg("alpha-1.0-1.x86_64", "alpha-2.0-1.noarch.rpm");
    // Only libfoo-1.0-1.noarch.rpm exists: a name inside a longer file name is no match.
    verdict.add_dest_extra_install_pkg("oo-1.0-1.noarch.rpm");

    // Captured just before the call so only its own messages are counted.
    testkit::LogCapture log;
    audit._collect_upgrade_package_urls();
    EXPECT_EQ(info_lines(log), (std::vector<std::string>{"collect upgrade package urls ..."}));
    EXPECT_EQ(log.at(logger::Level::WARNING),
              (std::vector<std::string>{"can not find oo-1.0-1.noarch.rpm in database"}));

    // The order of the databases in dest_data is not taken to follow the source list; the lines
    // below find which address belongs to first by its path.
    const auto& db_paths = audit.dest_data.find_file_by_suffix("primary.sqlite");
    ASSERT_EQ(db_paths.size(), 2u);
    const auto url_of = [&](const std::string& db_path) {
        return audit.dest_data.path_to_url.at(db_path);
    };
    // first_url is the address of the database listed first, the one expected to answer for foo,
    // while first_repo and second_repo are told apart by name.
    const std::string first_url = url_of(db_paths[0]);
    const std::string second_url = url_of(db_paths[1]);
    const bool first_is_first = first_url.find("/first") != std::string::npos;
    const std::string first_repo = first_is_first ? first_url : second_url;
    const std::string second_repo = first_is_first ? second_url : first_url;

    std::vector<std::string> names;
    // Records come out in name order: bar, foo, plain, with neither alpha nor oo among them.
    for (const auto& [name, record] : verdict.dest_pkg_url) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"bar-2.0-1.noarch.rpm", "foo-1.0-1.noarch.rpm",
                                               "plain-2.0-1.noarch.rpm"}));
    // Mirrors the expected address form: exactly one slash between the repository address and the
    // href, whether or not the address already ends in one.
    const auto joined = [](const std::string& address, const std::string& href) {
        return address.ends_with("/") ? address + href : address + "/" + href;
    };
    // foo lies in both: the database listed first answers.
    EXPECT_EQ(verdict.dest_pkg_url.at("foo-1.0-1.noarch.rpm").url,
              joined(first_url, "Packages/foo-1.0-1.noarch.rpm"));
    // bar lies only in second, plain only in first, so each must come from its own repository.
    EXPECT_EQ(verdict.dest_pkg_url.at("bar-2.0-1.noarch.rpm").url,
              joined(second_repo, "Packages/bar-2.0-1.noarch.rpm"));
    EXPECT_EQ(verdict.dest_pkg_url.at("plain-2.0-1.noarch.rpm").url,
              joined(first_repo, "Packages/plain-2.0-1.noarch.rpm"));
    // Each record carries positive package and archive sizes and an empty digest.
    for (const auto& [name, record] : verdict.dest_pkg_url) {
        EXPECT_THAT(record.url, testing::Not(HasSubstr("//Packages"))) << name;
        EXPECT_GT(record.size_package, 0) << name;
        EXPECT_GT(record.size_archive, 0) << name;
        EXPECT_EQ(record.digest, "") << name;
    }
    // size_package must equal the rpm's size on disk in bytes, read here from the file in first.
    const fs::path rpm_file = world_->path() / "first" / "Packages" / "plain-2.0-1.noarch.rpm";
    EXPECT_EQ(verdict.dest_pkg_url.at("plain-2.0-1.noarch.rpm").size_package,
              static_cast<std::int64_t>(fs::file_size(rpm_file)));
}

// With nothing mapped, installed or kept low, the step logs only its start line and stores no
// record.
TEST_F(PkgAuditRun, AnEmptyUpgradeSetStoresNoRecord) {
    auto audit_ptr = audit(no_records_, source("first"));
    audit_ptr->_load_dest_database();
    testkit::LogCapture log;
    audit_ptr->_collect_upgrade_package_urls();
    // messages() holds every level, so this also checks that no warning was logged.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"collect upgrade package urls ..."}));
    EXPECT_TRUE(audit_ptr->check_result.dest_pkg_url.empty());
}

// second, listed first, holds only rpm 4.18 while first holds 4.16 and 4.18; the list still starts
// with 4.18, so the choice follows the version, not the source order.
TEST_F(PkgAuditRun, TheDependencyListStartsWithTheNewestRpm) {
    auto audit_ptr = audit(no_records_, source("second") + "," + source("first"));
    audit_ptr->_load_dest_database();
    audit_ptr->_collect_rpm_requires();
    ASSERT_FALSE(audit_ptr->rpm_deps.empty());
    EXPECT_EQ(audit_ptr->rpm_deps.front(), "rpm-4.18-1.noarch.rpm");

    // A destination without rpm: one warning and the list keeps its value.
    fs::create_directories(world_->path() / "norpm" / "Packages");
    // overwrite_existing because the world is shared across the suite, and a repeated run finds
    // the copy already there.
    fs::copy_file(world_->path() / "second" / "Packages" / "bar-2.0-1.noarch.rpm",
                  world_->path() / "norpm" / "Packages" / "bar-2.0-1.noarch.rpm",
                  fs::copy_options::overwrite_existing);
    testkit::shell("cd '" + (world_->path() / "norpm").string() + "' && createrepo_c -q .");
    // norpm holds bar alone, so no rpm package can be found.
    auto without = audit(no_records_, source("norpm"));
    without->_load_dest_database();
    testkit::LogCapture log;
    without->_collect_rpm_requires();
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"can not find rpm in the database"}));
    EXPECT_TRUE(without->rpm_deps.empty());
}

TEST_F(PkgAuditRun, DeletionReasonsGatherInPassOrderOnlyForPackagesThatGo) {
    // A default audit suffices: the reasons come only from the lists filled here, without any
    // repository.
    PkgAudit audit;
    auto& verdict = audit.check_result;
    // From the mapping, before the passes.
    verdict.add_delete_pkg_reason("mapped", "config pre delete package");
    audit.dnf_remove_packages.add("both");
    audit.dnf_remove_packages.add("dnfpost");
    verdict.add_src_pre_delete_pkg(std::vector<std::string>{"both", "mapped", "pre"});
    verdict.add_src_post_delete_pkg(std::vector<std::string>{"dnfpost", "kern", "post"});
    audit.kernel_packages.add("kern");
    // post appears twice, so two low-version reasons follow its delete reason; kept is in no
    // delete list, so its pair adds nothing.
    verdict.dest_low_version_pkg = {
        {"post", "post-0.9.rpm"}, {"kept", "kept-0.1.rpm"}, {"post", "post-0.8.rpm"}};
    // No conflict type gives require_missing: pre's two errors, one naming a destination, add it
    // twice.
    verdict.add_error_information({.src_pkg_name = "pre", .conflict_details = "a"});
    verdict.add_error_information(
        {.src_pkg_name = "pre", .dest_pkg_name = "other", .conflict_details = "b"});
    verdict.add_error_information({.src_pkg_name = "kern",
                                   .conflict_details = "c",
                                   .conflict_type = AuditVerdictRecord::REQUIRE_CONFLICT});
    // An empty conflict type adds no reason to kern.
    verdict.add_error_information({.src_pkg_name = "kern", .conflict_type = ""});
    // kept goes nowhere, so its error adds nothing.
    verdict.add_error_information({.src_pkg_name = "kept", .conflict_details = "d"});

    // The expected order of names shows the passes: dnf removal (both, dnfpost), then pre delete
    // (mapped, both, pre), then post delete, where dnfpost gains nothing more, kern as a kernel
    // package gets "clear environment" and post gets "clear environment, not found update pkg",
    // then errors and low versions, which only touch packages already present.
    audit._add_delete_pkg_reason();
    std::vector<std::pair<std::string, std::string>> reasons;
    for (const auto& [name, reason] : verdict.src_delete_pkg_reason)
        reasons.emplace_back(name, reason);
    EXPECT_EQ(reasons, (std::vector<std::pair<std::string, std::string>>{
                           {"mapped", "config pre delete package; pre delete"},
                           {"both", "dnf removed; pre delete"},
                           {"dnfpost", "dnf removed"},
                           {"pre", "pre delete; require_missing; require_missing"},
                           {"kern", "clear environment; require_conflict"},
                           {"post",
                            "clear environment, not found update pkg; low version: post-0.9.rpm; "
                            "low version: post-0.8.rpm"},
                       }));
}

TEST_F(PkgAuditRun, ResultFilesHoldTheVerdictTheDebugDataAndTheDependencyList) {
    auto audit_ptr = audit(no_records_, source("first"));
    PkgAudit& audit = *audit_ptr;
    // The debug folder is made beforehand, as for every direct call to _write_result in this file.
    fs::create_directories(audit.output_debug_path);
    // Appears in the written verdict together with its reason, checked below.
    audit.check_result.add_src_post_delete_pkg("gone-1.0-1.x86_64");
    audit.extract_package_info.insert_or_assign(
        "needs-1.0-1.noarch.rpm", {{std::string("lib-2.0-1.noarch.rpm"), std::string("lib")}});
    // A handwritten record with no database row, written as its to_json form.
    DestPackageRecord record("lib-2.0-1.noarch.rpm");
    record.add_files({"/usr/lib/lib.so"});
    audit.dest_package_info.insert_or_assign("lib-2.0-1.noarch.rpm", record);
    // Planned packages from databases: foo from the repository, and libfoo from a copy of
    // its database in which libfoo's description is longer than a connection reads.
    audit._load_dest_database();
    const std::string primary = audit.dest_data.find_file_by_suffix("primary.sqlite").at(0);
    // foo is collected with no key and no database path; its written row is compared below with
    // the row read by its key from the repository's primary database.
    audit._collect_dest_package_info("foo-1.0-1.noarch.rpm", std::nullopt, "");
    const testkit::TempDir copy_dir;
    const std::string copy = (copy_dir / "primary.sqlite").string();
    fs::copy_file(primary, copy);
    // hex(zeroblob(4500000)) is 9,000,000 characters, cut to kMaxValueBytes + 1, so libfoo's
    // description is one byte over what a connection reads.
    testkit::make_db(copy, "UPDATE packages SET description = substr(hex(zeroblob(4500000)), 1, " +
                               std::to_string(runtime::sql::kMaxValueBytes + 1) +
                               ") WHERE name = 'libfoo';");
    // libfoo is collected by the key found in the copy, from the copy, so the oversized row is the
    // one met.
    audit._collect_dest_package_info(
        "libfoo-1.0-1.noarch.rpm",
        SqliteDatabaseOp::search_package_by_pkg_name("libfoo-1.0-1.noarch.rpm", copy)->pkgKey(),
        copy);
    audit.rpm_deps = {"rpm-4.18-1.noarch.rpm", "popt-1.18-1.x86_64.rpm"};
    // A list left by an earlier run, longer than the new one, with another mode.
    fs::create_directories(audit.output_path);
    const std::string deps = result_file(audit, "rpm_dep-", ".txt");
    testkit::write_file(deps, std::string(200, 'x'));
    ::chmod(deps.c_str(), 0600);

    testkit::LogCapture log;
    audit._write_result();
    // Entries are joined by newlines with none after the last, and nothing of the longer old
    // content remains.
    EXPECT_EQ(testkit::read_file(deps), "rpm-4.18-1.noarch.rpm\npopt-1.18-1.x86_64.rpm");
    EXPECT_EQ(mode_of(deps), 0640u);

    const auto check = utils::load_json_file(result_file(audit, "check_result-"));
    EXPECT_EQ(check["src_delete_pkg_reason"],
              runtime::Json({{"gone-1.0-1.x86_64", "clear environment, not found update pkg"}}));
    const std::string debug = audit.output_debug_path + "/";
    EXPECT_EQ(
        utils::load_json_file(debug + "extract_install_info-" + audit.job_id + ".json"),
        runtime::Json::parse(R"({"needs-1.0-1.noarch.rpm": [["lib-2.0-1.noarch.rpm", "lib"]]})"));
    const auto dest =
        utils::load_json_file(debug + "dest_collect_result-" + audit.job_id + ".json");
    EXPECT_EQ(dest["lib-2.0-1.noarch.rpm"], record.to_json());
    // A package from a database with every column of its row, its key apart; the checks
    // keep fewer.
    const DestPackageRecord& foo = *audit.dest_package_info.find("foo-1.0-1.noarch.rpm");
    runtime::Json foo_written = dest["foo-1.0-1.noarch.rpm"];
    // 25 columns: the whole row apart from its key.
    EXPECT_EQ(foo_written["pkg_info"].size(), 25u);
    EXPECT_EQ(foo_written["pkg_info"],
              SqliteDatabaseOp::collect_packages_by_key(foo.pkg_key, primary));
    EXPECT_EQ(foo_written["pkg_info"]["description"], "A package built for the tests.");
    EXPECT_TRUE(foo_written["pkg_info"]["location_base"].is_null());
    // With pkg_info swapped for the record's own, the rest must match to_json, so only pkg_info is
    // written wider than the record.
    foo_written["pkg_info"] = foo.pkg_info;
    EXPECT_EQ(foo_written, foo.to_json());
    // A row the database will not give whole leaves the columns the checks read.
    const DestPackageRecord& libfoo = *audit.dest_package_info.find("libfoo-1.0-1.noarch.rpm");
    EXPECT_EQ(dest["libfoo-1.0-1.noarch.rpm"], libfoo.to_json());
    EXPECT_EQ(dest["libfoo-1.0-1.noarch.rpm"]["pkg_info"]["name"], "libfoo");
    EXPECT_THAT(log.at(logger::Level::WARNING),
                ElementsAre(AllOf(StartsWith("the debug record of libfoo-1.0-1.noarch.rpm holds "
                                             "only the package columns the check reads: " +
                                             copy + ": "),
                                  HasSubstr("too big"))));
    // The check result is saved after the upgrade file, both debug files and the dependency list,
    // and "Check finished!" comes last.
    EXPECT_THAT(info_lines(log),
                ElementsAre("Upgrade results are saved: " + result_file(audit, "upgrade-"),
                            StartsWith("Extract packages info results are saved: " + debug),
                            StartsWith("Target collect results are saved: " + debug),
                            "rpm deps are saved: " + deps,
                            "Check results are saved: " + result_file(audit, "check_result-"),
                            "Check finished!"));
}

// Without a job id each name is just prefix plus suffix, as in check_result-.json; an empty
// dependency list gives an empty file and empty maps give empty JSON objects.
TEST_F(PkgAuditRun, WithoutJobIdTheFilesAreNamedByPrefixAndSuffixAndEmptyDataStaysEmpty) {
    PkgAudit audit;
    fs::create_directories(audit.output_debug_path);
    audit._write_result();
    EXPECT_TRUE(fs::exists(audit.output_path + "check_result-.json"));
    EXPECT_EQ(testkit::read_file(audit.output_path + "rpm_dep-.txt"), "");
    EXPECT_EQ(utils::load_json_file(audit.output_debug_path + "extract_install_info-.json"),
              runtime::Json::object());
    EXPECT_EQ(utils::load_json_file(audit.output_debug_path + "dest_collect_result-.json"),
              runtime::Json::object());
}

TEST_F(PkgAuditRun, AnUnwritableDependencyListIsTheSystemsErrorWithItsCause) {
    // No source is needed: _write_result is called directly.
    auto audit_ptr = audit(no_records_, "");
    PkgAudit& audit = *audit_ptr;
    fs::create_directories(audit.output_debug_path);
    // A folder in the list's place cannot be opened for writing.
    fs::create_directories(result_file(audit, "rpm_dep-", ".txt"));
    testkit::LogCapture log;
    try {
        audit._write_result();
        FAIL() << "no error";
    } catch (const BaseCustomException& error) {
        // The thrown error keeps the underlying failure as its cause.
        EXPECT_TRUE(error.cause());
    }
    EXPECT_EQ(log.at(logger::Level::ERROR),
              (std::vector<std::string>{"Write file " + result_file(audit, "rpm_dep-", ".txt") +
                                        " failed, please check your data!"}));
    // No check result beside an incomplete set: the later stages would take it for one.
    EXPECT_FALSE(fs::exists(result_file(audit, "check_result-")));
    EXPECT_FALSE(fs::exists(result_file(audit, "upgrade-")));
    EXPECT_NE(info_lines(log).back(), "Check finished!");
}

// No collected packages, yet every step runs and logs.
TEST_F(PkgAuditRun, AnEmptyCollectionRunsEveryStepAndWritesTheResults) {
    auto audit_ptr = audit(no_records_, source("second"));
    testkit::LogCapture log;
    audit_ptr->run();
    const auto lines = info_lines(log);
    ASSERT_FALSE(lines.empty());
    // The first INFO line counts the collected packages.
    EXPECT_EQ(lines.front(), "check upgrade for 0 packages");
    EXPECT_THAT(lines, testing::Contains(
                           "summary: check packages: 0, all upgrade: 0, reserved: 0, upgrade: 0, "
                           "extra install: 0, swap: 0, pre delete: 0, post delete: 0"));
    EXPECT_THAT(lines, testing::Contains("reserved packages: "));
    EXPECT_EQ(lines.back(), "Check finished!");
    const auto check = utils::load_json_file(result_file(*audit_ptr, "check_result-"));
    // The job id written in the summary is the base record's uuid.
    EXPECT_EQ(check["summary"]["job_id"], base_.uuid());
    EXPECT_EQ(check["summary"]["src_os"], "centos7.9");
    EXPECT_EQ(check["summary"]["target_os"], "Norvane6.2-LTS");
    EXPECT_EQ(check["count_info"]["src_pkg_num"], 0);
}

TEST_F(PkgAuditRun, TheRunLogsTheStateAfterTheChecksAndSortsFourListsOnce) {
    // twin is collected for two arches and counts twice, making six checked packages.
    const auto records = source_records({
        {.name = "plain"},
        {.name = "older", .version = "2.0"},
        {.name = "Zeta"},
        {.name = "alpha"},
        {.name = "twin", .arch = "i686"},
        {.name = "twin"},
    });
    auto audit_ptr = audit(records, source("first"));
    PkgAudit& audit = *audit_ptr;
    // As the require steps leave them: extra installs in the order found.
    audit.check_result.add_dest_extra_install_pkg("libfoo-1.0-1.noarch.rpm");
    audit.check_result.add_dest_extra_install_pkg("foo-1.0-1.noarch.rpm");
    testkit::LogCapture log;
    audit.run();
    const auto lines = info_lines(log);
    EXPECT_EQ(lines.front(), "check upgrade for 6 packages");
    EXPECT_THAT(lines, testing::Contains(
                           "summary: check packages: 6, all upgrade: 3, reserved: 0, upgrade: 3, "
                           "extra install: 2, swap: 0, pre delete: 1, post delete: 2"));
    EXPECT_THAT(lines, testing::Contains("upgrade packages: plain-2.0-1.noarch.rpm,"
                                         "Zeta-2.0-1.noarch.rpm,alpha-2.0-1.noarch.rpm"));
    // older is a low-version package appended after the sort, so it stays last.
    EXPECT_EQ(audit.check_result.dest_extra_install_pkg.items(),
              (std::vector<std::string>{"foo-1.0-1.noarch.rpm", "libfoo-1.0-1.noarch.rpm",
                                        // Added by the low-version pass, after the sort.
                                        "older-1.0-1.noarch.rpm"}));
    const auto check = utils::load_json_file(result_file(audit, "check_result-"));
    EXPECT_EQ(check["count_info"]["src_pkg_num"], 6);
    // dest_pkg_num is 4 here.
    EXPECT_EQ(check["count_info"]["dest_pkg_num"], 4);
    EXPECT_EQ(check["dest_low_version_pkg"],
              runtime::Json::parse(R"([["older-2.0-1.x86_64", "older-1.0-1.noarch.rpm"]])"));
    // Download records for the mapped packages, the extra installs and the low-version one.
    for (const char* name :
         {"older-1.0-1.noarch.rpm", "alpha-2.0-1.noarch.rpm", "libfoo-1.0-1.noarch.rpm"})
        EXPECT_TRUE(check["dest_pkg_url"].contains(name)) << name;
    // The first 21 characters are exactly rpm-4.18-1.noarch.rpm: 4 + 4 + 2 + 7 + 4 characters.
    EXPECT_EQ(testkit::read_file(result_file(audit, "rpm_dep-", ".txt")).substr(0, 21),
              "rpm-4.18-1.noarch.rpm");
}

TEST_F(PkgAuditRun, AFailingLoadStopsTheRunBeforeAnyResult) {
    // An ftp address cannot be loaded; the run must throw right after its first log line.
    auto audit_ptr = audit(no_records_, "ftp://nowhere/repo");
    testkit::LogCapture log;
    EXPECT_THROW(audit_ptr->run(), BaseCustomException);
    EXPECT_EQ(info_lines(log), (std::vector<std::string>{"check upgrade for 0 packages"}));
    // The output folder itself is never created.
    EXPECT_FALSE(fs::exists(audit_ptr->output_path));
}

// Repositories served on 127.0.0.1 that give no database the audit can read: the run
// stops with an error naming the repository and the reason, before any result is written.
TEST_F(PkgAuditRun, ARepositoryWithoutReadableDatabasesStopsTheRun) {
    struct Case {
        std::string name;
        std::string make;  // shell line run in the repository folder
        std::string reason;
    };
    // Every case but the web pages starts from first's rpms.
    const std::string packages = "mkdir -p Packages && cp '" +
                                 (world_->path() / "first" / "Packages").string() +
                                 "'/*.rpm Packages/ && ";
    const std::string web_page =
        "mkdir -p repodata && printf '<!DOCTYPE html><html><head><title>Index</title></head>"
        "<body><p>moved</p></body></html>' > repodata/repomd.xml";
    // xz: databases compressed in a way the audit cannot open; nodb: an index naming no sqlite
    // database; webpage: an HTML page served as the index; broken: HTML whose unclosed br tag
    // fails to parse.
    const Case cases[] = {
        {"xz", packages + "createrepo_c -q --compress-type=xz .",
         "primary.sqlite.xz: compression not supported"},
        {"nodb", packages + "createrepo_c -q --no-database .", "names no primary database"},
        {"webpage", web_page, "names no primary database"},
        {"broken",
         "mkdir -p repodata && printf '<html><body><br></body></html>' > repodata/repomd.xml",
         "repomd.xml is no repository index: mismatched tag"},
    };
    // All folders are built before one server starts serving them.
    testkit::TempDir served;
    for (const auto& c : cases) {
        fs::create_directories(served / c.name);
        testkit::shell("cd '" + (served / c.name).string() + "' && " + c.make);
    }
    repo_test::HttpServer server(served.path());
    for (const auto& c : cases) {
        const std::string address = server.url(c.name);
        auto audit_ptr = audit(no_records_, address);
        try {
            audit_ptr->run();
            ADD_FAILURE() << c.name << ": the run went on without databases";
        } catch (const std::exception& error) {
            const std::string message = error.what();
            EXPECT_THAT(message, HasSubstr(c.reason)) << c.name;
            // The broken index fails while being parsed, so its message need not carry the "gave
            // no" prefix.
            if (c.name != "broken")
                EXPECT_THAT(message, StartsWith("destination repository " + address + " gave no"));
        }
        // No result may be left for any case.
        EXPECT_FALSE(fs::exists(audit_ptr->output_path)) << c.name;
    }
}

// A repository whose index names no filelists database: its packages are still seen,
// without files, and the run ends with its result after a warning naming the repository.
TEST_F(PkgAuditRun, ARepositoryWithoutFileListsIsAWarningAndTheRunGoesOn) {
    testkit::TempDir served;
    fs::copy(world_->path() / "first", served / "nofl", fs::copy_options::recursive);
    // Removes the filelists_db entry from repomd.xml; the final grep fails the command if a
    // filelists.sqlite reference is left.
    testkit::shell("cd '" + (served / "nofl").string() +
                   "' && python3 -c \"import re; p = 'repodata/repomd.xml'; s = open(p).read(); "
                   "open(p, 'w').write(re.sub('<data type=.filelists_db.>.*?</data>', '', s, "
                   "flags=re.S))\" && ! grep -q filelists.sqlite repodata/repomd.xml");
    repo_test::HttpServer server(served.path());
    const std::string address = server.url("nofl");
    const auto records = source_records({{.name = "plain"}});
    auto audit_ptr = audit(records, address);
    testkit::LogCapture log;
    audit_ptr->run();
    // A warning naming the repository and the reason, while the run still finishes.
    EXPECT_THAT(log.at(logger::Level::WARNING),
                testing::Contains(AllOf(StartsWith("destination repository " + address +
                                                   " gave no filelists database: "),
                                        HasSubstr("names no filelists database"))));
    EXPECT_TRUE(fs::exists(result_file(*audit_ptr, "check_result-")));
    // Its package is still the upgrade target.
    EXPECT_TRUE(audit_ptr->dest_package_info.contains("plain-2.0-1.noarch.rpm"));
}

// A download time-out of zero cannot fetch anything, but it must not stop a run on
// metadata already on disk: it is refused only when a download is about to start.
TEST_F(PkgAuditRun, AZeroDownloadTimeOutStopsOnlyARunThatDownloads) {
    // The test rewrites the shared download configuration file, so it runs only in the sandbox.
    ASSERT_TRUE(testkit::in_sandbox());
    const std::string config = target_record_access::DOWNLOAD_CONFIG_FILE;
    const std::optional<std::string> saved =
        fs::exists(config) ? std::optional(testkit::read_file(config)) : std::nullopt;
    // Restores the configuration, or removes it if none existed, when the test leaves by any path;
    // it holds references, so config and saved are declared before it and outlive it.
    struct Restore {
        const std::string& path;
        const std::optional<std::string>& content;
        ~Restore() {
            if (content) {
                testkit::write_file(path, *content);
            } else {
                fs::remove(path);
            }
        }
    } restore{config, saved};
    testkit::TempDir kept;
    // Second's metadata is fetched into kept while the time-out is still the configured one.
    target_record_access::DestDatabaseOperate().add_source(source("second"), kept.str());
    // Written only after the fetch, so only the next download meets the zero.
    testkit::write_file(config, "[download]\ntimeout = 0\n");

    // A run from the kept folder downloads nothing, so it must finish and write its result.
    auto offline = audit(no_records_, kept.str());
    offline->run();
    EXPECT_TRUE(fs::exists(result_file(*offline, "check_result-")));

    // A run from the repository address must download and so must throw.
    auto online = audit(no_records_, source("second"));
    try {
        online->run();
        ADD_FAILURE() << "a download ran with a time-out of zero";
    } catch (const BaseCustomException& error) {
        EXPECT_THAT(error.what(), HasSubstr("[download] timeout is \"0\""));
    }
}

// Text that gzip or JSON cannot make smaller, so its size is known on disk.
std::vector<std::string> many_names(std::size_t count) {
    std::vector<std::string> names;
    // Each name is 43 to 46 bytes: 2000 of them come to about 90,890 bytes, well over the 32 KiB
    // tmpfs.
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("package-with-a-long-name-" + std::to_string(i) + "-1.0-1.x86_64.rpm");
    return names;
}

// The result folder on a tmpfs of 32 KiB: the dependency list, or the verdict itself,
// does not fit. The run fails, and leaves no check result (not even one of an earlier run
// of the job) that the download or the integrity check would take for a finished run,
// nor any other file of the set or a temporary one.
TEST_F(PkgAuditRun, AFullDiskLeavesNoResultSetThatLooksComplete) {
    // Either the dependency list or the verdict, by 2000 swap entries, overflows the disk.
    const std::pair<std::string, bool> cases[] = {{"dependency list", true}, {"verdict", false}};
    for (const auto& [what, big_list] : cases) {
        auto audit_ptr = audit(no_records_, "");
        PkgAudit& audit = *audit_ptr;
        fs::create_directories(audit.output_debug_path);
        fs::create_directories(audit.output_path);
        // Mounting needs the privileges of the sandbox; the tmpfs replaces the folder's contents
        // for the case.
        ASSERT_EQ(::mount("vorn-full", audit.output_path.c_str(), "tmpfs", 0, "size=32k"), 0);
        // A check result from an earlier run, which the failed write must not leave behind.
        testkit::write_file(result_file(audit, "check_result-"), "{\"from\": \"an earlier run\"}");
        if (big_list) {
            audit.rpm_deps = many_names(2000);
        } else {
            for (const auto& name : many_names(2000)) audit.check_result.add_src_swap_pkg(name);
        }
        EXPECT_ANY_THROW(audit._write_result()) << what;
        // Nothing may remain, temporary files included.
        EXPECT_TRUE(fs::is_empty(audit.output_path)) << what;
        EXPECT_FALSE(fs::exists(result_file(audit, "check_result-"))) << what;
        // Unmounted before the next case, which mounts afresh.
        ASSERT_EQ(::umount(audit.output_path.c_str()), 0);
    }
}

TEST(PkgAuditNames, UserEntriesMatchOneOfSixFormsOfTheFirstPackageInCollectionOrder) {
    const auto records = source_records({
        {.name = "bash", .version = "4.2.46", .release = "34.el7", .arch = "i686"},
        {.name = "bash", .version = "4.2.46", .release = "34.el7"},
        {.name = "tool", .version = "2.0", .release = "3", .epoch = "1"},
        {.name = "plain", .version = "1.5", .release = "2"},
        {.name = "Mixed"},
    });
    // Only the collection is given: names are matched against it alone.
    const PkgAudit audit({.src_collect_results = &records});
    // The forms are name, name-version, name-version-release, name-epoch:version,
    // name-epoch:version-release and the full name with or without .rpm; results leave out the
    // epoch, an epoch of 0 matches a package without one, and matching is case-sensitive and
    // whole-word, so mixed and plai find nothing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"bash", "bash-4.2.46-34.el7.i686"},
        {"bash-4.2.46-34.el7.x86_64", "bash-4.2.46-34.el7.x86_64"},
        {"bash-4.2.46-34.el7.x86_64.rpm", "bash-4.2.46-34.el7.x86_64"},
        {"bash-4.2.46", "bash-4.2.46-34.el7.i686"},
        {"tool-2.0", "tool-2.0-3.x86_64"},
        {"tool-2.0-3", "tool-2.0-3.x86_64"},
        {"tool-1:2.0", "tool-2.0-3.x86_64"},
        {"tool-1:2.0-3", "tool-2.0-3.x86_64"},
        {"tool-0:2.0", ""},
        {"plain-0:1.5", "plain-1.5-2.x86_64"},
        {"plain-0:1.5-2", "plain-1.5-2.x86_64"},
        {"plain-2:1.5-2", ""},
        {"plain-2", ""},
        {"1.5-2", ""},
        {"mixed", ""},
        {"Mixed", "Mixed-1.0-1.x86_64"},
        {"plai", ""},
    };
    for (const auto& [entry, expected] : cases)
        EXPECT_EQ(audit._get_package_name_from_input(entry), expected) << entry;
    const PkgAudit empty;
    // An audit without a collection matches nothing.
    EXPECT_EQ(empty._get_package_name_from_input("bash"), "");
}

}  // namespace
}  // namespace vorn::pkg_audit
