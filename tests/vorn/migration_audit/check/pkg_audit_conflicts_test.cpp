// Obsoletes and conflicts of the planned upgrade, over a real destination repository:
// source packages switched from an obsoleting package to same-name extras and what then
// leaves the plan, provides under Conflicts entries in both directions, shared files,
// kernel packages that conflict with planned packages, and planned packages that share a
// short name with the settlement of each such conflict.
#include <gtest/gtest.h>

#include "pkg_audit_repo_suite.hpp"
#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {
namespace {

using pkg_audit_test::SourcePackage;
using testkit::RpmSpec;

// Built once and shared by every test of the fixture, which receives this function as its template
// argument.
const std::vector<RpmSpec>& conflicts_destination_specs() {
    static const std::vector<RpmSpec> specs = {
        // Obsoletes: oldlib is first mapped to newlib; the closure plans oldlib itself.
        {.name = "oldlib", .version = "2.0"},
        // Another release: rpmbuild's build root is named after the host's architecture,
        // so two builds of one name, version and release in one batch would share it.
        {.name = "oldlib", .version = "2.0", .release = "2", .arch = "x86_64"},
        {.name = "newlib",
         .version = "3.0",
         .provides = {"newcap = 3.0"},
         .obsoletes = {"oldlib < 2.0"},
         .files = {{"/usr/lib/newlib/core", "n\n"}}},
        {.name = "newlib-helper", .version = "1.0", .files = {{"/usr/lib/newlib/helper", "h\n"}}},
        {.name = "chained", .version = "1.0"},
        {.name = "shared-helper", .version = "1.0"},
        // Leftover conflicts.
        {.name = "dconf", .version = "2.0", .conflicts = {"srcprov < 2.5", "pathcap"}},
        {.name = "dprov", .version = "1.0", .provides = {"dcap = 1.0"}},
        {.name = "dfiles",
         .version = "1.0",
         .files = {{"/usr/lib/a", "a\n"}, {"/usr/lib/b", "b\n"}, {"/usr/lib/c", "c\n"}}},
        {.name = "tdest",
         .version = "1.0",
         .conflicts = {"tcap"},
         .files = {{"/usr/share/tdest/f", "f\n"}}},
        // Kernel pre-conflict.
        {.name = "bar", .version = "1.2"},
        // Shared short names.
        {.name = "twin", .version = "1.0"},
        {.name = "twin", .version = "2.0"},
        {.name = "pair", .version = "1.0"},
        {.name = "pair", .version = "2.0"},
        {.name = "puller", .version = "1.0"},
    };
    // Returned by reference, so the vector must outlive every caller; being a function-local
    // static, it does.
    return specs;
}

// Release is always 1: rpm_file("newlib", "3.0") gives "newlib-3.0-1.noarch.rpm"; the release-2
// x86_64 build of oldlib must therefore be named by hand.
std::string rpm_file(const std::string& name, const std::string& version,
                     const std::string& arch = "noarch") {
    return name + "-" + version + "-1." + arch + ".rpm";
}

// The first element is the package that was pulled in and the second the requirement that pulled
// it, as the calls below use them.
ReasonTuple reason(const std::string& pulled_in, const std::string& require) {
    return {pulled_in, require};
}

void add_conflicts(pkg_harvest_record::PkgHarvestMap& records, const std::string& name,
                   const std::vector<std::string>& conflicts) {
    records.at(name).add_rpm_conflicts(conflicts);
}

// Each test gets an audit loaded over the real destination repository built from
// conflicts_destination_specs.
class PkgAuditConflicts : public pkg_audit_test::DestRepoSuite<conflicts_destination_specs> {
  public:
    // Plans each destination package by its file name.
    static void plan(PkgAudit& audit, const std::vector<std::string>& dest_names) {
        // ASSERT_TRUE returns only from this helper on failure; the calling test continues, but
        // the failure is still recorded.
        for (const auto& name : dest_names) {
            audit._collect_dest_package_info(name);
            ASSERT_TRUE(audit.dest_package_info.contains(name)) << name;
        }
    }
    // Plans the packages first so that their destination info exists before they are marked as
    // extra installs.
    static void add_extra(PkgAudit& audit, const std::vector<std::string>& dest_names) {
        plan(audit, dest_names);
        for (const auto& name : dest_names) audit.check_result.add_dest_extra_install_pkg(name);
    }

    // Keeps the order in which entries were recorded and joins source, destination and details
    // with " | ", the form the expectations compare against.
    static std::vector<std::string> details_of(const PkgAudit& audit, const std::string& type) {
        std::vector<std::string> details;
        for (const auto& entry : audit.check_result.error_information)
            if (entry.conflict_type == type)
                details.push_back(entry.src_pkg + " | " + entry.dest_pkg + " | " +
                                  entry.conflict_details);
        return details;
    }
};

// The noarch build with release 1; the x86_64 build on the next line carries release 2.
const std::string oldlib_noarch = rpm_file("oldlib", "2.0");
const std::string oldlib_x86 = "oldlib-2.0-2.x86_64.rpm";
const std::string newlib = rpm_file("newlib", "3.0");
const std::string helper = rpm_file("newlib-helper", "1.0");
const std::string chained = rpm_file("chained", "1.0");
const std::string shared = rpm_file("shared-helper", "1.0");
const std::string dconf = rpm_file("dconf", "2.0");
const std::string dprov = rpm_file("dprov", "1.0");

// oldlib is mapped to its obsoleter newlib, other to dprov; the closure then planned
// oldlib itself (twice) and helpers behind newlib. The reserved keeper stays with its
// provides and files; it names shared-helper in a later element of a reason.
void plan_obsoleted_oldlib(PkgAudit& audit, const pkg_harvest_record::PkgHarvestMap& records) {
    // newlib and dprov are planned as the targets of oldlib and other; the other planned packages
    // come in as extras on the next lines.
    PkgAuditConflicts::plan(audit, {newlib, dprov});
    audit.check_result.add_src_to_dest_pkg("oldlib-1.0-1.x86_64", newlib);
    audit.check_result.add_src_to_dest_pkg("other-1.0-1.x86_64", dprov);
    audit.src_reserved_pkg.add("keeper-1.0-1.x86_64");
    audit.files.add(records.at("keeper-1.0-1.x86_64").files());
    // Only the reserved packages' provides are collected, which is why keepercap is expected to
    // survive the removal test.
    audit._collect_package_provides(audit.src_reserved_pkg.items(), audit.provides);
    // Both oldlib builds become same-name extras of oldlib, which the obsoletes check is expected
    // to turn into oldlib's upgrade targets.
    PkgAuditConflicts::add_extra(audit, {oldlib_noarch, helper, chained, shared, oldlib_x86});
    audit._add_extract_install_package_reason("keeper-1.0-1.x86_64", reason(oldlib_noarch, "x"));
    audit._add_extract_install_package_reason(newlib, reason(helper, "helper"));
    audit._add_extract_install_package_reason(newlib, reason(shared, "shared"));
    // A reason with an empty pulled-in name, which must not name any package to keep or remove.
    audit._add_extract_install_package_reason(newlib, reason("", "nothing found"));
    audit._add_extract_install_package_reason(helper, reason(chained, "chained"));
    // Here shared-helper stands in the second element, so a staying package names it and it is
    // kept when newlib leaves the plan.
    audit._add_extract_install_package_reason("keeper-1.0-1.x86_64", reason("x", shared));
    // dprov pulled in the x86_64 oldlib; dprov stays as other's target.
    audit._add_extract_install_package_reason(dprov, reason(oldlib_x86, "y"));
}

pkg_harvest_record::PkgHarvestMap oldlib_world() {
    return pkg_audit_test::source_records({
        {.name = "oldlib"},
        {.name = "keeper", .files = {"/opt/keeper/bin"}, .provides = {"keepercap = 1.0"}},
        {.name = "multi"},
        {.name = "other"},
    });
}

// oldlib switches from newlib to its two same-name extras, but newlib is still multi's target, so
// the removal list is empty.
TEST_F(PkgAuditConflicts, ObsoletedSourceSwitchesToSameNameExtrasAndATargetObsoleterStays) {
    const auto records = oldlib_world();
    auto audit = loaded_audit(records);
    plan_obsoleted_oldlib(*audit, records);
    // multi is mapped to two packages: never switched, and it keeps newlib a target.
    plan(*audit, {dconf});
    audit->check_result.add_src_to_dest_pkg("multi-1.0-1.x86_64", dconf);
    audit->check_result.add_src_to_dest_pkg("multi-1.0-1.x86_64", newlib);

    testkit::LogCapture log;
    audit->_check_obsoletes_upgrade_pkg();

    // The two same-name extras replace newlib, in the order they were added as extras.
    EXPECT_EQ(mapped_to(*audit, "oldlib-1.0-1.x86_64"),
              (std::vector<std::string>{oldlib_noarch, oldlib_x86}));
    EXPECT_EQ(mapped_to(*audit, "multi-1.0-1.x86_64"), (std::vector<std::string>{dconf, newlib}));
    EXPECT_EQ(log.at(logger::Level::INFO),
              (std::vector<std::string>{"check obsoletes upgrade ...",
                                        "oldlib-1.0-1.x86_64 obsoletes results: ['" + newlib + "']",
                                        "oldlib-1.0-1.x86_64 upgrade results: ['" + oldlib_noarch +
                                            "', '" + oldlib_x86 + "']",
                                        "remove packages: []"}));
    // Still another mapping's target: kept, and listed as an extra install too.
    EXPECT_TRUE(audit->dest_package_info.contains(newlib));
    // The oldlib builds leave the extras because they are targets now, and newlib is appended at
    // the end because it is no longer oldlib's target.
    EXPECT_EQ(audit->check_result.dest_extra_install_pkg.items(),
              (std::vector<std::string>{helper, chained, shared, newlib}));
}

// Without multi, newlib is no longer any package's target, so it and what only it pulled in leave
// the plan and the indexes.
TEST_F(PkgAuditConflicts, WhatOnlyTheObsoleterPulledInLeavesThePlan) {
    const auto records = oldlib_world();
    auto audit = loaded_audit(records);
    plan_obsoleted_oldlib(*audit, records);
    // Known only from the low-version list: it leaves the indexes with the rebuild.
    const std::string bar = rpm_file("bar", "1.2");
    plan(*audit, {bar});
    audit->check_result.dest_low_version_pkg.emplace_back("bar-1.0-1.x86_64", bar);
    // A reason recorded under the candidate itself does not protect it.
    audit->_add_extract_install_package_reason(newlib, reason(newlib, "self"));

    testkit::LogCapture log;
    audit->_check_obsoletes_upgrade_pkg();

    EXPECT_EQ(mapped_to(*audit, "oldlib-1.0-1.x86_64"),
              (std::vector<std::string>{oldlib_noarch, oldlib_x86}));
    // Expects newlib, then helper, then chained, which newlib pulled in through helper; shared is
    // absent because keeper names it.
    EXPECT_EQ(log.at(logger::Level::INFO).back(),
              "remove packages: ['" + newlib + "', '" + helper + "', '" + chained + "']");
    // bar is gone too, although it is not in the removal line.
    for (const auto& gone : {newlib, helper, chained, bar})
        EXPECT_FALSE(audit->dest_package_info.contains(gone)) << gone;
    for (const auto& kept : {oldlib_noarch, oldlib_x86, shared, dprov})
        EXPECT_TRUE(audit->dest_package_info.contains(kept)) << kept;
    // Both newlib's own name and its explicit provide newcap must be gone from the provides index,
    // while oldlib, still planned, stays.
    EXPECT_EQ(audit->provides.find("newcap"), nullptr);
    EXPECT_EQ(audit->provides.find("newlib"), nullptr);
    EXPECT_NE(audit->provides.find("oldlib"), nullptr);
    EXPECT_EQ(audit->provides.find("bar"), nullptr);
    EXPECT_FALSE(audit->files.search("/usr/lib/newlib/core"));
    EXPECT_FALSE(audit->files.search("/usr/lib/newlib/helper"));
    // The reserved source package keeps what it provides and the files it holds.
    ASSERT_NE(audit->provides.find("keepercap"), nullptr);
    EXPECT_EQ(audit->provides.at("keepercap").front().pkg_name, "keeper-1.0-1.x86_64");
    EXPECT_TRUE(audit->files.search("/opt/keeper/bin"));
    // The same-name extras are upgrade targets now; what the removed packages pulled in
    // is gone, what a staying package names stays.
    EXPECT_EQ(audit->check_result.dest_extra_install_pkg.items(),
              (std::vector<std::string>{shared}));
}

// Four kinds of entry that the obsoletes check must leave mapped as they are.
TEST_F(PkgAuditConflicts, EntriesThatAreNotSwitched) {
    auto records = pkg_audit_test::source_records({
        {.name = "oldlib"},
        {.name = "OldLib", .version = "0.5"},
        {.name = "twin", .version = "0.9"},
        {.name = "none"},
    });
    auto audit = loaded_audit(records);
    const std::string newlib = rpm_file("newlib", "3.0");
    // Only twin-1.0 is an extra, so newlib has no same-name extras for oldlib or OldLib to switch
    // to.
    plan(*audit, {newlib, rpm_file("twin", "2.0")});
    // Same short name as the target; an obsoleter without same-name extras; letter case
    // differs from the extras' short name; an empty destination list.
    audit->check_result.add_src_to_dest_pkg("twin-0.9-1.x86_64", rpm_file("twin", "2.0"));
    audit->check_result.add_src_to_dest_pkg("oldlib-1.0-1.x86_64", newlib);
    audit->check_result.add_src_to_dest_pkg("OldLib-0.5-1.x86_64", newlib);
    // Marking twin-1.0 as an extra also plans it; it must stay both planned and an extra after the
    // check.
    add_extra(*audit, {rpm_file("twin", "1.0")});

    testkit::LogCapture log;
    audit->_check_obsoletes_upgrade_pkg();
    EXPECT_EQ(mapped_to(*audit, "twin-0.9-1.x86_64"),
              (std::vector<std::string>{rpm_file("twin", "2.0")}));
    EXPECT_EQ(mapped_to(*audit, "oldlib-1.0-1.x86_64"), (std::vector<std::string>{newlib}));
    EXPECT_EQ(mapped_to(*audit, "OldLib-0.5-1.x86_64"), (std::vector<std::string>{newlib}));
    // No candidates: no removal line, and the rebuild still runs.
    EXPECT_EQ(log.at(logger::Level::INFO),
              (std::vector<std::string>{"check obsoletes upgrade ..."}));
    EXPECT_TRUE(audit->dest_package_info.contains(rpm_file("twin", "1.0")));
    EXPECT_EQ(audit->check_result.dest_extra_install_pkg.items(),
              (std::vector<std::string>{rpm_file("twin", "1.0")}));
}

// Reasons form the cycle B pulled in by B and E, C by B and C, D by C, E by D, so the removal
// candidates never settle.
TEST(PkgAuditRemovalPasses, PassesThatGoRoundRemoveOnlyWhatEveryPassRemoves) {
    PkgAudit audit;
    audit._add_extract_install_package_reason("B", {std::string("B")});
    audit._add_extract_install_package_reason("B", {std::string("E")});
    audit._add_extract_install_package_reason("C", {std::string("B"), std::string("C")});
    audit._add_extract_install_package_reason("D", {std::string("C")});
    audit._add_extract_install_package_reason("E", {std::string("D")});
    NameSet candidates;
    candidates.add("D");
    candidates.add("C");
    // Left alone, the passes would turn [D, C] into [C, B], [B, E], [E, D] and back.
    testkit::LogCapture log;
    // The expectation is that only names removed in every pass would go, and no name is removed in
    // all of them, so the result is empty and one warning is logged.
    EXPECT_TRUE(audit._check_and_collect_remove_packages(candidates).empty());
    EXPECT_EQ(log.at(logger::Level::INFO).back(), "remove packages: []");
    EXPECT_EQ(log.at(logger::Level::WARNING).size(), 1u);

    // A chain that settles: A pulled in X, which pulled in Y; nothing else names them.
    PkgAudit settles;
    // A pulled in X and X pulled in Y; as no other package names X or Y, removing A takes both,
    // and the result lists A, X, Y in that order.
    settles._add_extract_install_package_reason("A", {std::string("X")});
    settles._add_extract_install_package_reason("X", {std::string("Y")});
    NameSet only_a;
    only_a.add("A");
    EXPECT_EQ(settles._check_and_collect_remove_packages(only_a),
              (std::vector<std::string>{"A", "X", "Y"}));
    // An empty candidate set removes nothing.
    EXPECT_TRUE(settles._check_and_collect_remove_packages(NameSet{}).empty());
}

// Leftover source packages are compared against planned packages for provides under Conflicts in
// both directions and for shared files.
TEST_F(PkgAuditConflicts, LeftoverPackagesAgainstPlannedPackages) {
    auto records = pkg_audit_test::source_records({
        {.name = "lefta", .provides = {"srcprov = 1.2", "/usr/bin/pathcap"}},
        {.name = "leftb"},
        {.name = "leftc", .files = {"/usr/lib", "/usr/lib/b", "/usr/lib/a", "/usr/lib/z"}},
        {.name = "triple", .files = {"/usr/share/tdest/f"}, .provides = {"tcap = 1.0"}},
        {.name = "upgraded", .files = {"/usr/lib/a"}},
        {.name = "leftd", .provides = {"srcprov = 2.0"}},
    });
    // dcap < 2 matches dprov's dcap = 1.0; dcap > 2 matches nothing, so leftb gets one pair.
    add_conflicts(records, "leftb-1.0-1.x86_64", {"dcap < 2", "dcap > 2"});
    // triple names tdest in its conflicts, while tdest conflicts with the capability triple
    // provides, so both directions are expected to report.
    add_conflicts(records, "triple-1.0-1.x86_64", {"tdest"});
    auto audit = loaded_audit(records);
    const std::string dconf = rpm_file("dconf", "2.0");
    const std::string dprov = rpm_file("dprov", "1.0");
    const std::string dfiles = rpm_file("dfiles", "1.0");
    const std::string tdest = rpm_file("tdest", "1.0");
    plan(*audit, {dconf, dprov, dfiles, tdest});
    // ghost has no source record and gives only the debug line; upgraded is not a leftover, so its
    // /usr/lib/a is never compared.
    for (const auto* name : {"lefta-1.0-1.x86_64", "ghost-1.0-1.x86_64", "leftb-1.0-1.x86_64",
                             "leftc-1.0-1.x86_64", "triple-1.0-1.x86_64", "leftd-1.0-1.x86_64"})
        audit->src_residual_pkg.add(name);

    testkit::LogCapture log;
    audit->_check_conflict_pkg();
    EXPECT_EQ(log.at(logger::Level::INFO),
              (std::vector<std::string>{"check package conflicts ..."}));
    EXPECT_EQ(log.at(logger::Level::DEBUG),
              (std::vector<std::string>{
                  "can not find pkg data for ghost-1.0-1.x86_64 in dest package info"}));
    // Every entry of this step is expected at HIGH level.
    std::vector<std::string> entries;
    for (const auto& entry : audit->check_result.error_information) {
        EXPECT_EQ(entry.level, AuditVerdictRecord::HIGH);
        entries.push_back(entry.conflict_type + " | " + entry.src_pkg + " | " + entry.dest_pkg +
                          " | " + entry.conflict_details);
    }
    // Entries read from the repository are shown as the package wrote them, the epoch 0
    // left out.
    const std::string pcc = AuditVerdictRecord::PROVIDE_CONFLICT_CONFLICT;
    // Entries follow the leftover list's order, and within a package, provide conflicts come
    // before file conflicts; the file list keeps the source's order, b before a, and leaves out
    // /usr/lib and /usr/lib/z, which dfiles does not hold.
    EXPECT_EQ(entries,
              (std::vector<std::string>{
                  pcc + " | lefta-1.0-1.x86_64 | " + dconf +
                      " | src provide: srcprov = 1.2, dest conflict: srcprov < 2.5; "
                      "src provide: /usr/bin/pathcap, dest conflict: pathcap; ",
                  pcc + " | leftb-1.0-1.x86_64 | " + dprov +
                      " | src conflict: dcap < 2, dest provide: dcap = 1.0; ",
                  "file_conflict | leftc-1.0-1.x86_64 | " + dfiles + " | /usr/lib/b,/usr/lib/a",
                  pcc + " | triple-1.0-1.x86_64 | " + tdest +
                      " | src provide: tcap = 1.0, dest conflict: tcap; ",
                  pcc + " | triple-1.0-1.x86_64 | " + tdest +
                      " | src conflict: tdest, dest provide: tdest = 1.0-1; ",
                  "file_conflict | triple-1.0-1.x86_64 | " + tdest + " | /usr/share/tdest/f",
                  pcc + " | leftd-1.0-1.x86_64 | " + dconf +
                      " | src provide: srcprov = 2.0, dest conflict: srcprov < 2.5; ",
              }));

    // Every pair compared, as the step would without its index: the same entries in the
    // same order, and the same version triples afterwards.
    auto every_pair = loaded_audit(records);
    // A second audit over the same records runs the three comparisons on each leftover and planned
    // pair, to check that the step's index gives the same result as comparing everything.
    plan(*every_pair, {dconf, dprov, dfiles, tdest});
    for (const auto& name : audit->src_residual_pkg) {
        const PkgHarvestRecord* src = records.find(name);
        // ghost has no record and is skipped, as the step does.
        if (!src) continue;
        for (auto& [dest_name, dest] : every_pair->dest_package_info) {
            every_pair->_check_provide_conflict_conflict(*src, dest);
            every_pair->_check_provide_conflict_conflict(dest, *src, true);
            // A file trie is built from each destination record for this pair only.
            every_pair->_check_files_conflict(*src, PkgAudit::_make_file_trie(dest), dest_name);
        }
    }
    EXPECT_EQ(every_pair->check_result.error_information.to_json(),
              audit->check_result.error_information.to_json());
    // The comparisons may rewrite a destination's version triples, so the records must also match
    // afterwards.
    for (const auto& [dest_name, dest] : every_pair->dest_package_info)
        EXPECT_EQ(dest.to_json(), audit->dest_package_info.at(dest_name).to_json()) << dest_name;

    // No leftover packages: nothing but the line.
    auto empty = loaded_audit(records);
    // Without leftover packages the step records nothing and logs only its opening line.
    plan(*empty, {dconf, dfiles});
    testkit::LogCapture quiet;
    empty->_check_conflict_pkg();
    EXPECT_TRUE(empty->check_result.error_information.empty());
    EXPECT_EQ(quiet.messages(), (std::vector<std::string>{"check package conflicts ..."}));
}

// A destination record built by hand, for the matching tables.
DestPackageRecord dest_record(const std::string& name, std::vector<ProvidePair> provides,
                              std::vector<RequireTriple> conflicts = {}) {
    // Only the name, provides and Conflicts are set; everything else keeps the record's defaults.
    DestPackageRecord record(name);
    record.binpkg_offers = std::move(provides);
    record.rpm_conflicts = std::move(conflicts);
    return record;
}

// Each argument lists the parts of one field; evr({}, {"2", "5"}, {}) is version 2.5 with no epoch
// and no release.
VersionMap evr(VersionParts epoch, VersionParts version, VersionParts release) {
    return {std::move(epoch), std::move(version), std::move(release)};
}

// Each case gives the source's provides and the destination's Conflicts and expects at most one
// entry, whose details join every matching pair.
TEST(PkgAuditProvideConflictMatching, ProvidesUnderConflictEntries) {
    struct Case {
        std::vector<std::string> provides;
        std::vector<RequireTriple> conflicts;
        std::string details;  // empty: no entry
    };
    // Greater-than and not-equal conflicts are expected to give no entry for foo = 1.2, while an
    // unversioned conflict matches both the versioned and the bare provide.
    const std::vector<Case> cases = {
        // The worked example: the provide stands left of the operator.
        {{"foo = 1.2"},
         {{"foo", "<", make_evr(evr({}, {"2", "5"}, {}))}},
         "src provide: foo = 1.2, dest conflict: foo < 2.5; "},
        {{"foo = 1.2"},
         {{"foo", "<=", make_evr(evr({}, {"1", "2"}, {}))}},
         "src provide: foo = 1.2, dest conflict: foo <= 1.2; "},
        {{"foo = 1.2"}, {{"foo", ">", make_evr(evr({}, {"1", "2"}, {}))}}, ""},
        {{"foo = 1.2"}, {{"foo", "!=", make_evr(evr({}, {"1", "0"}, {}))}}, ""},
        {{"foo = 1.2", "foo"},
         {{"foo", "", make_evr()}},
         "src provide: foo = 1.2, dest conflict: foo; src provide: foo, dest conflict: foo; "},
        {{"/usr/bin/foo"},
         {{"/bin/foo", "", make_evr()}},
         "src provide: /usr/bin/foo, dest conflict: /bin/foo; "},
        {{"bar = 1.2"}, {{"foo", "", make_evr()}}, ""},
        // The first comparison clears the provide's release; the second then judges
        // 1.2 against 1.2.
        {{"foo = 1.2-3"},
         {{"foo", "<", make_evr(evr({}, {"1", "2"}, {}))},
          {"foo", "<", make_evr(evr({}, {"1", "2"}, {"5"}))}},
         ""},
        {{}, {{"foo", "", make_evr()}}, ""},
    };
    // A fresh record and audit per case, so entries from one case cannot show up in the next.
    for (const auto& c : cases) {
        auto records = pkg_audit_test::source_records({{.name = "src"}});
        records.at("src-1.0-1.x86_64").add_binpkg_offers(c.provides);
        PkgAudit audit;
        audit._check_provide_conflict_conflict(records.at("src-1.0-1.x86_64"),
                                               dest_record("d.rpm", {}, c.conflicts));
        if (c.details.empty()) {
            // The provide count is streamed to tell failing cases apart.
            EXPECT_TRUE(audit.check_result.error_information.empty()) << c.provides.size();
            continue;
        }
        ASSERT_EQ(audit.check_result.error_information.size(), 1u) << c.details;
        const auto& entry = audit.check_result.error_information[0];
        EXPECT_EQ(entry.conflict_details, c.details);
        EXPECT_EQ(entry.src_pkg, "src-1.0-1.x86_64");
        EXPECT_EQ(entry.dest_pkg, "d.rpm");
    }

    // A provide listed twice gives two pairs.
    auto records = pkg_audit_test::source_records({{.name = "src"}});
    // set_field writes both copies as they are, which the next call reports as two identical pairs
    // in one entry.
    records.at("src-1.0-1.x86_64").set_field("binpkg_offers", Json::array({"foo = 1", "foo = 1"}));
    PkgAudit audit;
    audit._check_provide_conflict_conflict(
        records.at("src-1.0-1.x86_64"),
        dest_record("d.rpm", {}, {{"foo", "<", make_evr(evr({}, {"2"}, {}))}}));
    ASSERT_EQ(audit.check_result.error_information.size(), 1u);
    EXPECT_EQ(audit.check_result.error_information[0].conflict_details,
              "src provide: foo = 1, dest conflict: foo < 2; "
              "src provide: foo = 1, dest conflict: foo < 2; ");

    // The other direction names the source package first all the same.
    add_conflicts(records, "src-1.0-1.x86_64", {"dcap < 2"});
    // With the last argument true, the destination comes first and the source's Conflicts are
    // compared against its provides, yet the entry still names the source as src_pkg.
    audit._check_provide_conflict_conflict(
        dest_record("d.rpm", {{"dcap", make_evr(evr({"0"}, {"1", "5"}, {"1"}))}}),
        records.at("src-1.0-1.x86_64"), true);
    ASSERT_EQ(audit.check_result.error_information.size(), 2u);
    const auto& exchanged = audit.check_result.error_information[1];
    EXPECT_EQ(exchanged.src_pkg, "src-1.0-1.x86_64");
    EXPECT_EQ(exchanged.dest_pkg, "d.rpm");
    // A version built by hand keeps its explicit epoch 0 in the details, unlike the
    // repository-read entries above.
    EXPECT_EQ(exchanged.conflict_details, "src conflict: dcap < 2, dest provide: dcap = 0:1.5-1; ");
}

// Each kernel conflict is paired with the first destination provide it matches: bar < 2.1 with bar
// = 1.9, bar >= 2.1 with bar = 2.1, bar != 1.0 with none, and baz with the path /usr/lib/baz.
TEST(PkgAuditProvideConflictMatching, KernelConflictsAgainstDestinationProvides) {
    auto records = pkg_audit_test::source_records({{.name = "kernel-core"}});
    PkgHarvestRecord& kernel = records.at("kernel-core-1.0-1.x86_64");
    kernel.add_rpm_conflicts({"bar < 2.1", "bar >= 2.1", "bar != 1.0", "baz"});
    PkgAudit audit;
    const DestPackageRecord dest =
        dest_record("bar.rpm", {{"bar", make_evr(evr({}, {"2", "1"}, {}))},
                                {"bar", make_evr(evr({}, {"1", "9"}, {}))},
                                {"/usr/lib/baz", make_evr(evr({}, {"3"}, {}))}});
    using Matches = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(
        audit._compare_conflict_and_provides(kernel, dest),
        (Matches{
            {"bar < 2.1", "bar = 1.9"}, {"bar >= 2.1", "bar = 2.1"}, {"baz", "/usr/lib/baz = 3"}}));

    // Epoch 0 and a release against a release-less conflict: both drop, in the record too.
    auto only = pkg_audit_test::source_records({{.name = "kernel"}});
    only.at("kernel-1.0-1.x86_64").add_rpm_conflicts({"bar <= 1.2"});
    const DestPackageRecord normalised =
        dest_record("bar.rpm", {{"bar", make_evr(evr({"0"}, {"1", "2"}, {"1"}))}});
    EXPECT_EQ(audit._compare_conflict_and_provides(only.at("kernel-1.0-1.x86_64"), normalised),
              (Matches{{"bar <= 1.2", "bar = 1.2"}}));
    // The offer's version is reached through a pointer, so the rewrite shows even in a const
    // record.
    EXPECT_EQ(*normalised.binpkg_offers[0].version, evr({}, {"1", "2"}, {}));
}

// kernel-core and kernelshark conflict with bar; abrt-addon-kerneloops also conflicts with bar but
// is expected to give no entry.
TEST_F(PkgAuditConflicts, KernelPackagesThatConflictWithPlannedPackages) {
    auto records = pkg_audit_test::source_records({
        {.name = "kernel-core", .version = "5.10.0"},
        {.name = "kernelshark", .version = "2.6"},
        {.name = "abrt-addon-kerneloops", .version = "2.1"},
        {.name = "bar"},
        {.name = "oldbar"},
    });
    add_conflicts(records, "kernel-core-5.10.0-1.x86_64", {"bar < 2.1-3"});
    add_conflicts(records, "kernelshark-2.6-1.x86_64", {"bar"});
    add_conflicts(records, "abrt-addon-kerneloops-2.1-1.x86_64", {"bar"});
    auto audit = loaded_audit(records);
    const std::string bar = rpm_file("bar", "1.2");
    plan(*audit, {bar, rpm_file("dprov", "1.0")});
    // Both bar and oldbar map to bar.rpm, so each kernel conflict yields one entry for each of
    // them.
    audit->check_result.add_src_to_dest_pkg("bar-1.0-1.x86_64", bar);
    audit->check_result.add_src_to_dest_pkg("oldbar-1.0-1.x86_64", bar);

    testkit::LogCapture log;
    // Returns the source packages whose target conflicts with a kernel package, once each, in
    // mapping order.
    const NameSet conflicting = audit->_check_pre_conflict();
    EXPECT_EQ(conflicting.items(),
              (std::vector<std::string>{"bar-1.0-1.x86_64", "oldbar-1.0-1.x86_64"}));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"conflict provide conflict packages: 2, "
                                                        "bar-1.0-1.x86_64,oldbar-1.0-1.x86_64"}));
    // The details name the planned package's provide with its release, then the kernel package and
    // its conflict as written, each ending with a space.
    const std::string core =
        bar + " provide: bar = 1.2-1, kernel-core-5.10.0-1.x86_64 conflict: bar < 2.1-3 ";
    const std::string shark =
        bar + " provide: bar = 1.2-1, kernelshark-2.6-1.x86_64 conflict: bar ";
    EXPECT_EQ(details_of(*audit, AuditVerdictRecord::PROVIDE_CONFLICT_CONFLICT),
              (std::vector<std::string>{
                  "bar-1.0-1.x86_64 | " + bar + " | " + core,
                  "oldbar-1.0-1.x86_64 | " + bar + " | " + core,
                  "bar-1.0-1.x86_64 | " + bar + " | " + shark,
                  "oldbar-1.0-1.x86_64 | " + bar + " | " + shark,
              }));

    // No kernel package at all.
    auto plain_records = pkg_audit_test::source_records({{.name = "bar"}});
    auto plain = loaded_audit(plain_records);
    plan(*plain, {bar});
    testkit::LogCapture none;
    EXPECT_TRUE(plain->_check_pre_conflict().empty());
    // With no kernel package the count is 0 and the list after the comma is empty.
    EXPECT_EQ(none.messages(),
              (std::vector<std::string>{"conflict provide conflict packages: 0, "}));
}

// twin-1.0 and twin-2.0, and pair-1.0 and pair-2.0, are planned packages sharing a short name; the
// settlement decides which source packages are deleted before or after the upgrade.
TEST_F(PkgAuditConflicts, PlannedPackagesSharingAShortNameAndTheirSettlement) {
    auto records = pkg_audit_test::source_records({
        {.name = "twin", .version = "0.9"},
        {.name = "oddname"},
        {.name = "pair", .version = "0.5"},
        {.name = "puller", .version = "0.1"},
        {.name = "stay"},
    });
    const std::string twin1 = rpm_file("twin", "1.0");
    const std::string twin2 = rpm_file("twin", "2.0");
    const std::string pair1 = rpm_file("pair", "1.0");
    const std::string pair2 = rpm_file("pair", "2.0");
    const std::string puller = rpm_file("puller", "1.0");

    // pair-2.0 was pulled in by puller, the target of puller-0.1; whether the pair's
    // source may stay depends on puller-0.1 being removed before the upgrade.
    auto settle = [&](bool puller_pre_deleted) {
        auto audit = loaded_audit(records);
        // dprov is planned as well but shares no short name and is expected to give no entry.
        plan(*audit, {twin1, twin2, pair1, puller, rpm_file("dprov", "1.0")});
        audit->check_result.add_src_to_dest_pkg("twin-0.9-1.x86_64", twin2);
        audit->check_result.add_src_to_dest_pkg("oddname-1.0-1.x86_64", twin1);
        audit->check_result.add_src_to_dest_pkg("pair-0.5-1.x86_64", pair1);
        audit->check_result.add_src_to_dest_pkg("puller-0.1-1.x86_64", puller);
        add_extra(*audit, {pair2});
        audit->_add_extract_install_package_reason(puller, reason(pair2, "pair >= 2"));
        if (puller_pre_deleted) audit->check_result.add_src_pre_delete_pkg("puller-0.1-1.x86_64");
        // The padded stay entry is expected back trimmed in the post-delete list.
        audit->check_result.add_src_post_delete_pkg(std::vector<std::string>{
            "oddname-1.0-1.x86_64", " stay-1.0-1.x86_64 ", "pair-0.5-1.x86_64"});
        testkit::LogCapture log;
        audit->_check_dest_pkg_conflict();
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{"check upgrade packages conflict  ..."}));
        return audit;
    };

    const std::string ppc = AuditVerdictRecord::PROVIDE_PROVIDE_CONFLICT;
    const std::string twins = "upgrade packages: " + twin1 + "," + twin2 + " conflict";
    const std::string pairs = "upgrade packages: " + pair1 + "," + pair2 + " conflict";
    {
        // twin-0.9 keeps its own short name, so one twin package is reserved; pair's conflict is
        // resolved because puller-0.1 is deleted before the upgrade.
        auto audit = settle(true);
        EXPECT_EQ(details_of(*audit, ppc),
                  (std::vector<std::string>{
                      "oddname-1.0-1.x86_64 | " + twin1 + " | " + twins,
                      "twin-0.9-1.x86_64 | " + twin2 + " | " + twins +
                          ", do not need to be removed, reserve one package",
                      "pair-0.5-1.x86_64 | " + pair1 + " | " + pairs +
                          ", do not need to be removed, resolved by puller-0.1-1.x86_64",
                  }));
        for (const auto& entry : audit->check_result.error_information)
            EXPECT_EQ(entry.level, AuditVerdictRecord::MEDIUM);
        // One record per conflicting source: source, its target, the shared short name and every
        // planned package with that name.
        ASSERT_EQ(audit->dest_conflict_pkg.size(), 3u);
        EXPECT_EQ(audit->dest_conflict_pkg[2],
                  Json::array({"pair-0.5-1.x86_64", pair1, "pair", Json::array({pair1, pair2})}));
        // oddname moves from post-delete to pre-delete, after the already pre-deleted puller-0.1.
        EXPECT_EQ(audit->check_result.src_pre_delete_pkg.items(),
                  (std::vector<std::string>{"puller-0.1-1.x86_64", "oddname-1.0-1.x86_64"}));
        EXPECT_EQ(audit->check_result.src_post_delete_pkg.items(),
                  (std::vector<std::string>{"stay-1.0-1.x86_64", "pair-0.5-1.x86_64"}));
    }
    {
        // Without puller-0.1 deleted first, pair's entry has no suffix and pair-0.5 must be
        // deleted before the upgrade too.
        auto audit = settle(false);
        EXPECT_EQ(details_of(*audit, ppc).back(), "pair-0.5-1.x86_64 | " + pair1 + " | " + pairs);
        EXPECT_EQ(audit->check_result.src_pre_delete_pkg.items(),
                  (std::vector<std::string>{"oddname-1.0-1.x86_64", "pair-0.5-1.x86_64"}));
        EXPECT_EQ(audit->check_result.src_post_delete_pkg.items(),
                  (std::vector<std::string>{"stay-1.0-1.x86_64"}));
    }
}

}  // namespace
}  // namespace vorn::pkg_audit
