// The late steps that judge the leftover packages: business-software rules, the
// relationship files of what the user keeps, and the older destination packages.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <filesystem>

#include "pkg_audit_late_test_support.hpp"
#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/migration_audit/datastruct/pkg_kinship.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using pkg_audit_test::level_of;
using pkg_audit_test::official_audit;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using Verdict = AuditVerdictRecord;

// Each constant must equal the full name the records give that package, name-version-release.arch;
// kernel at version 4.0 gives kernel-4.0-1.x86_64. PLAIN_DEST is the destination rpm file that
// plain is upgraded to.
const std::string BIZAPP = "bizapp-1.0-1.x86_64";
const std::string BIZLIB = "bizlib-1.0-1.x86_64";
const std::string LEFT_A = "leftover-a-1.0-1.x86_64";
const std::string LEFT_B = "leftover-b-1.0-1.x86_64";
const std::string LEFT_C = "leftover-c-1.0-1.x86_64";
const std::string KERNEL_PKG = "kernel-4.0-1.x86_64";
const std::string PLAIN_SRC = "plain-1.0-1.x86_64";
const std::string PLAIN_DEST = "plain-2.0-1.noarch.rpm";
const std::string LVM = "lvm2-cluster-1.0-1.x86_64";

// Only bizapp has a require, met by bizlib's libbiz.so; the others stand alone, so they are
// leftovers unless a setting keeps them.
pkg_harvest_record::PkgHarvestMap business_world() {
    return pkg_audit_test::source_records({
        {.name = "bizapp", .requires_ = {{"libbiz.so", BIZLIB}}},
        {.name = "bizlib", .provides = {"libbiz.so"}},
        {.name = "leftover-a"},
        {.name = "leftover-b"},
        {.name = "leftover-c"},
        {.name = "kernel", .version = "4.0"},
        {.name = "plain"},
        {.name = "lvm2-cluster"},
    });
}

// Maps the world, then records what the conflict and require steps would have found:
// a file conflict of the business library, one of a leftover package (and an entry that
// names it as the destination), and a leftover package the package manager removes.
std::unique_ptr<PkgAudit> judged_world(const pkg_harvest_record::PkgHarvestMap& records,
                                       PkgAuditOptions options, testkit::LogCapture& log) {
    // Destinations are mapped first; the verdict entries must then exist before
    // _check_business_software, which sets their levels by where each package ends up.
    auto audit = official_audit(records, std::move(options));
    audit->_check_dest_pkg_for_src();
    auto& verdict = audit->check_result;
    verdict.add_file_conflict(BIZLIB, PLAIN_DEST, "/usr/lib/libbiz.so");
    verdict.add_file_conflict(LEFT_A, PLAIN_DEST, "/etc/leftover.conf");
    verdict.add_error_information({.src_pkg_name = PLAIN_SRC,
                                   .dest_pkg_name = LEFT_A,
                                   .conflict_details = "names the leftover as destination",
                                   .level = Verdict::LOW});
    verdict.add_error_information({.src_pkg_name = LEFT_C, .conflict_details = "libgone.so"});
    // LEFT_C is removed by the package manager; it ends among the post-upgrade deletions and its
    // entry stays LOW.
    audit->dnf_remove_packages.add(LEFT_C);
    // LVM is already set for removal before the upgrade, and the business step must keep it first
    // in that list.
    audit->src_pre_delete_pkg.add(LVM);
    // Cleared so the first message seen is the business step's own.
    log.clear();
    audit->_check_business_software();
    return audit;
}

TEST(PkgAuditBusiness, AnErrorOfWhatBusinessSoftwareNeedsFailsTheCheck) {
    const auto records = business_world();
    testkit::LogCapture log;
    // Naming bizapp as business software also keeps bizlib, which it requires, so bizlib's file
    // conflict fails the check.
    const auto audit = judged_world(records, {.business_packages = "bizapp"}, log);
    const auto& verdict = audit->check_result;

    EXPECT_EQ(verdict.summary.result, Verdict::FAILED);
    EXPECT_THAT(log.at(logger::Level::ERROR),
                ElementsAre("check results failed, because conflicts: " + BIZLIB));
    EXPECT_EQ(log.messages().front(), "check business software  ...");
    // The configured pre-delete package keeps its place and is not listed twice.
    EXPECT_THAT(verdict.src_pre_delete_pkg.items(), ElementsAre(LVM, LEFT_A));
    EXPECT_THAT(verdict.src_post_delete_pkg.items(),
                UnorderedElementsAre(LEFT_B, LEFT_C, KERNEL_PKG));
    // Both the business package and the library it requires are kept.
    EXPECT_THAT(verdict.src_reserve_pkg.items(), UnorderedElementsAre(BIZAPP, BIZLIB));

    // A conflict of kept business software is HIGH; conflicts touching leftovers are MEDIUM, and
    // LVM gets a MEDIUM entry of its own; LEFT_C, removed by the package manager, stays LOW.
    EXPECT_EQ(level_of(*audit, BIZLIB, PLAIN_DEST), Verdict::HIGH);
    EXPECT_EQ(level_of(*audit, LEFT_A, PLAIN_DEST), Verdict::MEDIUM);
    EXPECT_EQ(level_of(*audit, PLAIN_SRC, LEFT_A), Verdict::MEDIUM);
    EXPECT_EQ(level_of(*audit, LEFT_C), Verdict::LOW);
    EXPECT_EQ(level_of(*audit, LVM), Verdict::MEDIUM);
}

TEST(PkgAuditBusiness, WithoutUserSoftwareNothingFailsAndLeftoversAreSplit) {
    const auto records = business_world();
    testkit::LogCapture log;
    // With no business or reserve setting nothing is kept, so no conflict can fail the check.
    const auto audit = judged_world(records, {}, log);
    const auto& verdict = audit->check_result;

    EXPECT_EQ(verdict.summary.result, Verdict::SUCCESS);
    EXPECT_TRUE(log.at(logger::Level::ERROR).empty());
    // bizlib, which has a file conflict, joins LEFT_A among the removals before the upgrade;
    // bizapp has none and is removed after it.
    EXPECT_THAT(verdict.src_pre_delete_pkg.items(), UnorderedElementsAre(LVM, LEFT_A, BIZLIB));
    EXPECT_THAT(verdict.src_post_delete_pkg.items(),
                UnorderedElementsAre(BIZAPP, LEFT_B, LEFT_C, KERNEL_PKG));
    EXPECT_TRUE(verdict.src_reserve_pkg.empty());
    // The same conflict that is HIGH for business software is only MEDIUM here.
    EXPECT_EQ(level_of(*audit, BIZLIB, PLAIN_DEST), Verdict::MEDIUM);
    EXPECT_EQ(level_of(*audit, LEFT_C), Verdict::LOW);
}

TEST(PkgAuditBusiness, AReservedPackageMarkedForEarlyRemovalFailsTheCheck) {
    const auto records = business_world();
    testkit::LogCapture log;
    // Reserving bizapp also keeps bizlib, which it requires.
    auto audit = official_audit(records, {.reserve_packages = "bizapp"});
    audit->_check_dest_pkg_for_src();
    // As the require checks do when a reserved package's require is unmet.
    audit->src_pre_delete_pkg.add(BIZLIB);
    audit->_check_business_software();
    const auto& verdict = audit->check_result;

    // bizlib is both kept and removed early; the check fails, and bizlib stays in both lists.
    EXPECT_EQ(verdict.summary.result, Verdict::FAILED);
    EXPECT_THAT(log.at(logger::Level::ERROR),
                ElementsAre("check results failed, because conflicts: " + BIZLIB));
    EXPECT_TRUE(verdict.src_pre_delete_pkg.contains(BIZLIB));
    // Kept and removed before the upgrade: the check's failure says the two collide.
    EXPECT_TRUE(verdict.src_reserve_pkg.contains(BIZLIB));
    EXPECT_FALSE(verdict.src_post_delete_pkg.contains(BIZLIB));
}

const std::string KEEPME = "keepme-1.0-1.x86_64";
const std::string KEEPDEP = "keepdep-1.0-1.x86_64";

// keepme and keepdep require each other, forming a cycle, and keepme also requires plain, which
// the business setting upgrades.
pkg_harvest_record::PkgHarvestMap relation_world() {
    return pkg_audit_test::source_records({
        {.name = "keepme", .requires_ = {{"libkeepdep.so", KEEPDEP}, {"plaincap", PLAIN_SRC}}},
        {.name = "keepdep", .provides = {"libkeepdep.so"}, .requires_ = {{"keepme-cap", KEEPME}}},
        {.name = "plain", .provides = {"plaincap"}},
    });
}

TEST(PkgAuditRelations, OneFilePerKeptItemWithWhatItNeeds) {
    const auto records = relation_world();
    testkit::TempDir out;
    auto audit = official_audit(
        records, {.reserve_packages = "keepme, /srv/app", .business_packages = PLAIN_SRC});
    // Relation files go under output_path/software_relation.
    audit->output_path = (out / "job").string();
    audit->_check_dest_pkg_for_src();
    audit->_check_business_software();
    // Captured after setup so the first message is the relation step's.
    testkit::LogCapture log;
    audit->_analyse_reserved_relation();

    const fs::path dir = out / "job" / "software_relation";
    std::vector<std::string> written;
    // The path item /srv/app is written as #srv#app.json, each slash becoming #.
    for (const auto& entry : fs::directory_iterator(dir))
        written.push_back(entry.path().filename().string());
    // The business package is upgraded, not kept: it has no file.
    EXPECT_THAT(written, UnorderedElementsAre(KEEPME + ".json", "#srv#app.json"));
    // A directory the step creates gets mode 0750.
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0750));
    EXPECT_EQ(log.messages().front(), "analyse reserved pkg relation ...");

    // The cycle back to the item ends the walk; the upgraded require is named by its
    // destination package.
    const auto graph = pkg_kinship::PkgKinship::load((dir / (KEEPME + ".json")).string());
    // Two nodes only: plain is named in keepme's requires only by PLAIN_DEST and gets no node of
    // its own.
    ASSERT_EQ(graph.size(), 2u);
    const auto& item = *graph.find(KEEPME);
    EXPECT_TRUE(item.is_input());
    EXPECT_TRUE(item.is_analysed());
    EXPECT_EQ(item.dep_package(), runtime::Json::array({KEEPDEP, PLAIN_DEST}));
    const auto& dep = *graph.find(KEEPDEP);
    EXPECT_FALSE(dep.is_input());
    EXPECT_TRUE(dep.is_analysed());
    EXPECT_EQ(dep.dep_package(), runtime::Json::array({KEEPME}));

    // A path item has no requires to walk, so its file holds only itself.
    const auto path_graph = pkg_kinship::PkgKinship::load((dir / "#srv#app.json").string());
    ASSERT_EQ(path_graph.size(), 1u);
    EXPECT_TRUE(path_graph.find("/srv/app")->is_input());
    EXPECT_TRUE(path_graph.find("/srv/app")->dep_package().empty());
}

TEST(PkgAuditRelations, AnExistingDirectoryKeepsItsModeAndNoItemWritesNothing) {
    testkit::TempDir out;
    const fs::path dir = out / "software_relation";
    fs::create_directories(dir);
    // The mode is set beforehand so the check below shows the step leaves it rather than resetting
    // it to 0750.
    fs::permissions(dir, fs::perms(0700));
    // Built without records: a path item needs none to be written.
    PkgAudit with_path({.reserve_packages = "/srv/app"});
    with_path.output_path = out.str();
    with_path._analyse_reserved_relation();
    EXPECT_TRUE(fs::exists(dir / "#srv#app.json"));
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700));

    testkit::TempDir empty_out;
    // With no reserve items only the step's message is logged, and no directory is made.
    PkgAudit nothing;
    nothing.output_path = empty_out.str();
    testkit::LogCapture log;
    nothing._analyse_reserved_relation();
    EXPECT_THAT(log.messages(), ElementsAre("analyse reserved pkg relation ..."));
    EXPECT_FALSE(fs::exists(empty_out / "software_relation"));
}

TEST(PkgAuditLowVersion, OnlyOlderPackagesMissingFromTheRepositoriesAreReported) {
    // lowpkg at 3.0 on the source, with a 2.0 destination, is recorded as a lower destination
    // version.
    const auto records = pkg_audit_test::source_records({{.name = "lowpkg", .version = "3.0"}});
    auto audit = official_audit(records);
    audit->_check_dest_pkg_for_src();
    ASSERT_EQ(audit->check_result.dest_low_version_pkg,
              (std::vector<std::pair<std::string, std::string>>{
                  {"lowpkg-3.0-1.x86_64", "lowpkg-2.0-1.noarch.rpm"}}));
    // No package in the database answers to ghost's destination, so the analysis reports it as not
    // found.
    audit->check_result.dest_low_version_pkg.emplace_back("ghost-2.0-1.x86_64",
                                                          "ghost-1.0-1.noarch.rpm");
    const auto before = audit->check_result.dest_low_version_pkg;
    testkit::LogCapture log;
    audit->_analyse_low_version_packages();
    // The found package goes on to the require closure, which may log lines of its own.
    std::vector<std::string> not_found;
    for (const auto& message : log.messages())
        if (message.starts_with("can not find package")) not_found.push_back(message);
    EXPECT_EQ(log.messages().front(), "check low version packages requires...");
    EXPECT_THAT(not_found, ElementsAre("can not find package ghost-1.0-1.noarch.rpm in database"));
    // The analysis reports, but leaves the recorded pairs unchanged.
    EXPECT_EQ(audit->check_result.dest_low_version_pkg, before);

    // With no pairs only the step's message is logged.
    PkgAudit empty;
    log.clear();
    empty._analyse_low_version_packages();
    EXPECT_THAT(log.messages(), ElementsAre("check low version packages requires..."));
}

}  // namespace
}  // namespace vorn::pkg_audit
