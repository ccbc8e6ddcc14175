// Loading a real destination repository and mapping installed packages onto it: the
// fates, the same-name and obsoleting candidates and their weighing, the package data
// that an upgrade target brings into the plan.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <filesystem>

#include "pkg_audit_repo_suite.hpp"
#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using pkg_audit_test::SourcePackage;
using testkit::RpmSpec;

const std::vector<RpmSpec>& mapping_destination_specs() {
    static const std::vector<RpmSpec> specs = {
        {.name = "plain",
         .version = "2.0",
         .requires_ = {"libx >= 1.0"},
         .provides = {"plaincap = 2.0"},
         .conflicts = {"rival < 3"},
         .recommends = {"helper"},
         .files = {{"/usr/sbin/plaintool", "#!/bin/sh\n"}, {"/usr/share/plain/data", "x\n"}}},
        {.name = "older", .version = "1.0"},
        {.name = "oldpkg", .version = "1.0"},
        {.name = "newname", .version = "2.0", .obsoletes = {"oldpkg < 2.0"}},
        {.name = "twoobs-a", .version = "1.0", .obsoletes = {"multi"}},
        {.name = "twoobs-b", .version = "1.0", .obsoletes = {"multi"}},
        {.name = "multi", .version = "5.0"},
        {.name = "weigh", .version = "3.0"},
        {.name = "weighobs", .version = "2.0", .obsoletes = {"weigh"}},
        {.name = "eq", .version = "2.0"},
        {.name = "eqobs", .version = "2.0", .obsoletes = {"eq"}},
        {.name = "selfobs", .version = "2.0", .obsoletes = {"selfobs < 2.0"}},
        {.name = "rangeobs", .version = "1.0", .obsoletes = {"ranged <= 1.5-3"}},
        {.name = "kernel", .version = "5.0"},
        {.name = "foreign", .version = "9.0", .arch = "x86_64"},
    };
    return specs;
}

// The fixture takes the spec function as a template argument, so this suite's destination
// repository comes from mapping_destination_specs.
class PkgAuditMapping : public pkg_audit_test::DestRepoSuite<mapping_destination_specs> {};

TEST_F(PkgAuditMapping, EveryInstalledPackageGetsOneFate) {
    const auto records = pkg_audit_test::source_records({
        {.name = "plain"},
        {.name = "older", .version = "2.0"},
        {.name = "oldpkg", .version = "1.5"},
        {.name = "multi"},
        {.name = "weigh"},
        {.name = "eq"},
        {.name = "selfobs"},
        {.name = "kernel", .version = "4.0"},
        {.name = "kernel-tools", .version = "4.0"},
        {.name = "centos-release", .version = "7"},
        {.name = "lvm2-cluster"},
        {.name = "userkeep", .files = {"/opt/userkeep/bin"}},
        {.name = "dup", .arch = "i686"},
        {.name = "dup"},
        {.name = "biz",
         .requires_ = {{"nodest", "nodest-1.0-1.x86_64"}, {"plaincap", "libneeded-1.0-1.x86_64"}}},
        {.name = "nodest", .files = {"/usr/lib/nodest.so"}},
        {.name = "libneeded", .files = {"/usr/lib/libneeded.so"}},
        {.name = "leaf"},
    });
    // The reserve list mixes a full name with a bare name. userkeep ends up reserved, while
    // lvm2-cluster ends up in the pre-delete list checked below.
    auto audit = loaded_audit(records, {.reserve_packages = "userkeep-1.0-1.x86_64, lvm2-cluster",
                                        .business_packages = "biz"});
    audit->_check_dest_pkg_for_src();
    const auto& verdict = audit->check_result;

    // Records default to version 1.0, release 1, x86_64, so centos-release with version "7" is
    // named "centos-release-7-1.x86_64".
    EXPECT_EQ(verdict.src_swap_pkg.items(),
              (std::vector<std::string>{"centos-release-7-1.x86_64"}));
    EXPECT_EQ(verdict.src_pre_delete_pkg.items(),
              (std::vector<std::string>{"lvm2-cluster-1.0-1.x86_64"}));
    EXPECT_EQ(*verdict.src_delete_pkg_reason.find("lvm2-cluster-1.0-1.x86_64"),
              "config pre delete package");

    EXPECT_EQ(mapped_to(*audit, "plain-1.0-1.x86_64"),
              (std::vector<std::string>{"plain-2.0-1.noarch.rpm"}));
    EXPECT_EQ(mapped_to(*audit, "oldpkg-1.5-1.x86_64"),
              (std::vector<std::string>{"newname-2.0-1.noarch.rpm"}));
    // Both obsoleters of multi are kept, and the same-name multi-5.0 is not used.
    EXPECT_EQ(mapped_to(*audit, "multi-1.0-1.x86_64"),
              (std::vector<std::string>{"twoobs-a-1.0-1.noarch.rpm", "twoobs-b-1.0-1.noarch.rpm"}));
    // Unlike the case in WeighingTable, weighobs is not planned here, so the newer same-name
    // package wins.
    EXPECT_EQ(mapped_to(*audit, "weigh-1.0-1.x86_64"),
              (std::vector<std::string>{"weigh-3.0-1.noarch.rpm"}));
    // Same-name eq-2.0 and obsoleter eqobs-2.0 have equal versions, and the obsoleter is chosen.
    EXPECT_EQ(mapped_to(*audit, "eq-1.0-1.x86_64"),
              (std::vector<std::string>{"eqobs-2.0-1.noarch.rpm"}));
    // selfobs-2.0 obsoletes "selfobs < 2.0", that is its own older builds, and is still picked as
    // the same-name target.
    EXPECT_EQ(mapped_to(*audit, "selfobs-1.0-1.x86_64"),
              (std::vector<std::string>{"selfobs-2.0-1.noarch.rpm"}));
    EXPECT_EQ(mapped_to(*audit, "kernel-4.0-1.x86_64"),
              (std::vector<std::string>{"kernel-5.0-1.noarch.rpm"}));
    // Only the installed kernel is listed; kernel-tools has no destination package and is left
    // among the residual packages.
    EXPECT_EQ(audit->kernel_packages.items(), (std::vector<std::string>{"kernel-4.0-1.x86_64"}));

    // Only the newest same-name package is older: a low-version note, and the package stays.
    EXPECT_EQ(verdict.dest_low_version_pkg, (std::vector<std::pair<std::string, std::string>>{
                                                {"older-2.0-1.x86_64", "older-1.0-1.noarch.rpm"}}));
    EXPECT_TRUE(audit->src_residual_pkg.contains("older-2.0-1.x86_64"));

    // The i686 build beside an x86_64 one is left in place with a low-level entry.
    ASSERT_FALSE(verdict.error_information.empty());
    bool duplicate_reported = false;
    for (const auto& entry : verdict.error_information)
        if (entry.src_pkg == "dup-1.0-1.i686") {
            duplicate_reported = true;
            EXPECT_EQ(entry.conflict_details,
                      "duplicate architecture packages: dup-1.0-1.i686, dup-1.0-1.x86_64");
            EXPECT_EQ(entry.level, AuditVerdictRecord::LOW);
            EXPECT_EQ(entry.conflict_type, AuditVerdictRecord::REQUIRE_CONFLICT);
        }
    EXPECT_TRUE(duplicate_reported);
    EXPECT_TRUE(audit->src_residual_pkg.contains("dup-1.0-1.i686"));

    // Reserved: by name, and what business software still needs from the source system.
    // libneeded only provides what a destination package provides too: no longer reserved.
    EXPECT_EQ(audit->src_reserved_pkg.items(),
              (std::vector<std::string>{"userkeep-1.0-1.x86_64", "biz-1.0-1.x86_64",
                                        "nodest-1.0-1.x86_64"}));
    for (const auto* left :
         {"userkeep-1.0-1.x86_64", "biz-1.0-1.x86_64", "nodest-1.0-1.x86_64",
          "libneeded-1.0-1.x86_64", "leaf-1.0-1.x86_64", "kernel-tools-4.0-1.x86_64"})
        EXPECT_TRUE(audit->src_residual_pkg.contains(left)) << left;
    EXPECT_TRUE(audit->files.search("/opt/userkeep/bin"));
    EXPECT_TRUE(audit->files.search("/usr/lib/libneeded.so"));
    EXPECT_FALSE(audit->files.search("/usr/lib/leaf.so"));

    // Exactly one fate each.
    for (const auto& [name, record] : records) {
        // Each membership test yields a bool that adds up as 0 or 1. A package placed in two sets,
        // or in none, fails the check below.
        int fates = verdict.src_swap_pkg.contains(name) +
                    verdict.src_pre_delete_pkg.contains(name) +
                    (verdict.src_to_dest_pkg.find(name) != nullptr) +
                    audit->src_residual_pkg.contains(name);
        EXPECT_EQ(fates, 1) << name;
    }
}

TEST_F(PkgAuditMapping, UpgradeTargetsBringTheirDataIntoThePlan) {
    const auto records = pkg_audit_test::source_records({{.name = "plain"}});
    auto audit = loaded_audit(records);
    audit->_check_dest_pkg_for_src();
    const DestPackageRecord* plain = audit->dest_package_info.find("plain-2.0-1.noarch.rpm");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->pkg_info.at("name"), "plain");
    // The database row key is not kept in the stored package data.
    EXPECT_FALSE(plain->pkg_info.contains("pkgKey"));
    EXPECT_TRUE(audit->files.search("/usr/sbin/plaintool"));
    EXPECT_TRUE(audit->files.search("/usr/share/plain/data"));
    EXPECT_EQ(*audit->dest_pkg_short_names.find("plain"), "plain-2.0-1.noarch.rpm");
    ASSERT_EQ(plain->rpm_requires.size(), 1u);
    EXPECT_EQ(plain->rpm_requires[0].name, "libx");
    EXPECT_EQ(plain->rpm_requires[0].symbol, ">=");
    ASSERT_EQ(plain->rpm_conflicts.size(), 1u);
    EXPECT_EQ(plain->rpm_conflicts[0].symbol, "<");
    ASSERT_EQ(plain->rpm_recommends.size(), 1u);
    // "helper" has no version, so its parsed version is an empty VersionMap.
    EXPECT_EQ(*plain->rpm_recommends[0].version, VersionMap{});

    // The index holds the record's own triple: a comparison through the index normalises
    // what the record shows.
    const auto* entries = audit->provides.find("plaincap");
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 1u);
    const SharedEvr provided = (*entries)[0].version;
    EXPECT_EQ(provided->epoch, VersionParts{"0"});
    // The required version has no epoch and no release, only "1". The provided 2.0 with epoch "0"
    // satisfies ">= 1".
    VersionMap required{{}, {"1"}, {}};
    EXPECT_TRUE(PkgAudit::_compare_version(*provided, ">=", required));
    bool record_sees_it = false;
    for (const auto& pair : plain->binpkg_offers)
        if (pair.name == "plaincap")
            record_sees_it = pair.version->epoch.empty() && pair.version.get() == provided.get();
    EXPECT_TRUE(record_sees_it);

    // Registered once: another key or database changes nothing.
    audit->_collect_dest_package_info("plain-2.0-1.noarch.rpm", 999, "/nonexistent");
    EXPECT_EQ(audit->provides.at("plaincap").size(), 1u);
    // Found by file name when no database is given; a key without a database means nothing.
    audit->_collect_dest_package_info("older-1.0-1.noarch.rpm", 12345);
    EXPECT_TRUE(audit->dest_package_info.contains("older-1.0-1.noarch.rpm"));
    audit->_collect_dest_package_info("nothere-1.0-1.noarch.rpm");
    EXPECT_FALSE(audit->dest_package_info.contains("nothere-1.0-1.noarch.rpm"));
    // A version the repository does not hold gives a record with an empty pkg_name.
    EXPECT_EQ(audit->_search_pkg_info_by_pkg_name("older-9.9-1.noarch.rpm").pkg_name, "");
}

TEST_F(PkgAuditMapping, SameNameSearchSkipsUnusableRowsAndNormalisesTheSourceVersion) {
    const auto records = pkg_audit_test::source_records({});
    // The audit arch is ppc64le, so the x86_64-only "foreign" package is unusable. The noarch
    // packages still qualify.
    auto audit = loaded_audit(records, {.arch = "ppc64le"});
    const auto& paths = audit->dest_data.find_file_by_suffix("primary.sqlite");
    ASSERT_EQ(paths.size(), 1u);

    CandidateList foreign;
    VersionMap any{{}, {"1"}, {"1"}};
    // An unusable row yields false and an empty list. A name with no row at all, as in the next
    // check, yields one NOT_FOUND entry instead.
    EXPECT_FALSE(audit->_check_packages({"foreign-1", "foreign", &any, &paths, &foreign}));
    EXPECT_TRUE(foreign.empty());

    CandidateList missing;
    EXPECT_FALSE(audit->_check_packages({"ghost-1", "ghost", &any, &paths, &missing}));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(missing[0].contains(PkgAudit::NOT_FOUND));

    // Same version with a release against a candidate with one: a hit.
    CandidateList same;
    VersionMap equal{{"0"}, {"2"}, {"1"}};
    EXPECT_TRUE(audit->_check_packages({"plain-x", "plain", &equal, &paths, &same}));
    // The search rewrites the caller's VersionMap: the epoch "0" is cleared after the call.
    EXPECT_EQ(equal.epoch, VersionParts{});

    // An Obsoletes entry without a release empties the source release for what follows.
    CandidateList obsoleters;
    // rangeobs obsoletes "ranged <= 1.5-3". Source 1.5-3 meets the bound, while 1.5-4 below
    // exceeds it and finds no obsoleter.
    VersionMap ranged{{}, {"1", "5"}, {"3"}};
    EXPECT_TRUE(audit->_check_obsoletes({"ranged-1.5-3", "ranged", &ranged, &paths, &obsoleters}));
    ASSERT_EQ(obsoleters.size(), 1u);
    EXPECT_EQ(obsoleters[0].dest_pkg_name(), "rangeobs-1.0-1.noarch.rpm");
    CandidateList too_new;
    VersionMap newer{{}, {"1", "5"}, {"4"}};
    EXPECT_FALSE(audit->_check_obsoletes({"ranged-1.5-4", "ranged", &newer, &paths, &too_new}));
    EXPECT_TRUE(too_new.empty());
}

TEST_F(PkgAuditMapping, WeighingTable) {
    const auto records = pkg_audit_test::source_records({});
    auto audit = loaded_audit(records);
    const auto& paths = audit->dest_data.find_file_by_suffix("primary.sqlite");
    // Each search gives the source release "1" and fills the obsoletes list first, then the
    // same-name list, which is the pair that the weighing call takes.
    auto search = [&](const std::string& name, const std::string& version) {
        VersionMap source{{}, audit->_split_version(version), {"1"}};
        std::pair<CandidateList, CandidateList> lists;
        audit->_check_obsoletes({name + "-src", name, &source, &paths, &lists.first});
        audit->_check_packages({name + "-src", name, &source, &paths, &lists.second});
        return lists;
    };
    // Empty obsoletes list and a low-version entry: nothing recorded.
    auto [no_obsoleter, low] = search("older", "2.0");
    // Source older-2.0 is newer than the destination's older-1.0, so the same-name list holds only
    // a low-version entry. With no obsoleter, the call returns false and maps nothing.
    EXPECT_FALSE(audit->_compare_obsoletes_and_packages_check_result(no_obsoleter, low));
    EXPECT_EQ(audit->check_result.src_to_dest_pkg.find("older-src"), nullptr);
    // One obsoleter and a low-version entry: the obsoleter.
    auto [obsoleter, older] = search("oldpkg", "1.5");
    EXPECT_TRUE(audit->_compare_obsoletes_and_packages_check_result(obsoleter, older));
    EXPECT_EQ(mapped_to(*audit, "oldpkg-src"),
              (std::vector<std::string>{"newname-2.0-1.noarch.rpm"}));
    // One obsoleter already planned beats a newer same-name package.
    audit->_collect_dest_package_info("weighobs-2.0-1.noarch.rpm");
    auto [planned, newer] = search("weigh", "1.0");
    EXPECT_TRUE(audit->_compare_obsoletes_and_packages_check_result(planned, newer));
    EXPECT_EQ(mapped_to(*audit, "weigh-src"),
              (std::vector<std::string>{"weighobs-2.0-1.noarch.rpm"}));
}

TEST_F(PkgAuditMapping, RichRequiresAreSearchedAsRpmJudgesThem) {
    const auto records = pkg_audit_test::source_records({});
    auto audit = loaded_audit(records);
    auto found = [&](const std::string& require) {
        const FileMatch match =
            audit->_search_extra_install_pkg_for_require(audit->_parse_require(require), "me");
        return std::make_pair(match.met, match.pkg_name);
    };
    using Answer = std::pair<bool, std::string>;
    // plain provides "plaincap = 2.0", which meets ">= 1.0" but not ">= 3.0".
    EXPECT_EQ(found("plaincap >= 1.0"), (Answer{true, "plain-2.0-1.noarch.rpm"}));
    EXPECT_EQ(found("plaincap >= 3.0"), (Answer{false, ""}));
    // A condition that the plan does not provide makes the require hold without a package.
    EXPECT_EQ(found("(plaincap if eq)"), (Answer{true, ""}));
    EXPECT_EQ(found("(missing if eq)"), (Answer{true, ""}));
    EXPECT_EQ(found("(missing unless eq)"), (Answer{false, ""}));
    EXPECT_EQ(found("(missing or plaincap)"), (Answer{true, "plain-2.0-1.noarch.rpm"}));
    // The first alternative fails on version (2.0 < 3), so the second one, older, supplies the
    // package.
    EXPECT_EQ(found("(plaincap >= 3 or older)"), (Answer{true, "older-1.0-1.noarch.rpm"}));
    // When both sides hold, the package named is the one found for the first operand.
    EXPECT_EQ(found("(plaincap and older)"), (Answer{true, "plain-2.0-1.noarch.rpm"}));
    EXPECT_EQ(found("(plaincap and missing)"), (Answer{false, ""}));
    EXPECT_EQ(found("(plaincap without eq)"), (Answer{true, "plain-2.0-1.noarch.rpm"}));
    EXPECT_EQ(found("(missing if eq else older)"), (Answer{true, "older-1.0-1.noarch.rpm"}));
    // Planning eq-2.0 makes the conditions true, which flips the results of the three conditional
    // requires below.
    audit->_collect_dest_package_info("eq-2.0-1.noarch.rpm");
    EXPECT_EQ(found("(plaincap if eq)"), (Answer{true, "plain-2.0-1.noarch.rpm"}));
    EXPECT_EQ(found("(missing if eq)"), (Answer{false, ""}));
    EXPECT_EQ(found("(missing unless eq)"), (Answer{true, ""}));
    EXPECT_EQ(found("(plaincap if (eq or missing))"), (Answer{true, "plain-2.0-1.noarch.rpm"}));
}

TEST_F(PkgAuditMapping, MetadataDirectoryAndCommunityRepository) {
    const auto records = pkg_audit_test::source_records({});
    // The arch set on the base information picks the x86_64 folder in the community database path
    // below.
    base_.add_arch("x86_64");
    const std::string kzpkgs =
        configs::DATABASE_PATH + "/Norvane22.03-LTS/x86_64/" + configs::KZPKGS;
    {
        // Without a community folder, loading logs exactly one message and leaves the community
        // metadata empty.
        testkit::LogCapture log;
        auto audit = loaded_audit(records, {.target_os_name = "Norvane22.03-LTS"});
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"kzpkgs database " + kzpkgs + " not exists"}));
        EXPECT_TRUE(audit->dest_kzpkgs_data.find_file_by_suffix("primary.sqlite").empty());
        struct stat info {};
        ASSERT_EQ(::stat((audit->output_debug_path + "/dest_data").c_str(), &info), 0);
        // Masking with 07777 compares the permission, setuid, setgid and sticky bits, not the file
        // type.
        EXPECT_EQ(info.st_mode & 07777, configs::DIR_MODE);
        ASSERT_EQ(::stat(audit->output_debug_path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, configs::DIR_MODE);
    }
    // A repository placed under kzpkgs/repo is found by the next load, which logs nothing and
    // reads its primary.sqlite.
    fs::create_directories(fs::path(kzpkgs) / "repo");
    pkg_audit_test::make_dest_repo(fs::path(kzpkgs) / "repo",
                                   {{.name = "community", .version = "1.0"}});
    {
        testkit::LogCapture log;
        auto audit = loaded_audit(records, {.target_os_name = "Norvane22.03-LTS"});
        EXPECT_TRUE(log.messages().empty());
        EXPECT_EQ(audit->dest_kzpkgs_data.output_dir, kzpkgs);
        EXPECT_EQ(audit->dest_kzpkgs_data.find_file_by_suffix("primary.sqlite").size(), 1u);
    }
    // The target folder made above is removed, so it does not stay in the database path.
    fs::remove_all(configs::DATABASE_PATH + "/Norvane22.03-LTS");
    // No repo_sources are given, so loading the destination database must throw; reaching the next
    // line means it did not.
    PkgAudit no_sources({.src_base_info = &base_});
    try {
        no_sources._load_dest_database();
        ADD_FAILURE() << "an empty source list must stop the audit";
    } catch (const BaseCustomException& error) {
        EXPECT_STREQ(error.what(),
                     "--repo-sources is missing or empty: the package check needs the destination "
                     "repository addresses (http://, https:// or file:///, separated by commas) or "
                     "a folder of their downloaded metadata");
    }
}

}  // namespace
}  // namespace vorn::pkg_audit
