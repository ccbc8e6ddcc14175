// Closing the planned destination set over requires, recommends and supplements, and the
// requires of kept, deleted and configured packages, on a real repository of built RPMs.
#include <gtest/gtest.h>

#include <filesystem>

#include "pkg_audit_repo_suite.hpp"
#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/datastruct/table_store_access.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using testkit::RpmSpec;
using Names = std::vector<std::string>;

// The fixture's template takes this function, so the spec list is a function-local static returned
// by reference. It is built once and lives for the whole run.
const std::vector<RpmSpec>& closure_destination_specs() {
    static const std::vector<RpmSpec> specs = {
        // The upgrade closure: top -> mid -> leaf (by a provide and by a file).
        {.name = "top",
         .version = "2.0",
         .requires_ = {"mid >= 1.0", "/usr/bin/leaftool"},
         .recommends = {"helper", "ghostrec", "recfail"}},
        {.name = "mid", .requires_ = {"leafcap"}},
        {.name = "leaf", .provides = {"leafcap = 1.5"}, .files = {{"/usr/bin/leaftool", "x\n"}}},
        {.name = "helper", .recommends = {"top"}},
        {.name = "recfail", .requires_ = {"nowhere"}},
        {.name = "broken", .version = "2.0", .requires_ = {"nothere", "alsonothere >= 2"}},
        // Rich requires.
        {.name = "richapp",
         .requires_ = {"(richa and richb)", "(richc if absentcond)", "(nothing or riche)",
                       "(richf >= 2.0 with richf < 3.0)", "(richg without absentcond)"}},
        {.name = "richa"},
        {.name = "richb"},
        {.name = "richc"},
        {.name = "riche"},
        {.name = "richf", .version = "2.5"},
        {.name = "richg"},
        // Rich requires that want one package for all their parts, and "and" requires
        // whose parts each need a package of their own.
        {.name = "rangeapp", .requires_ = {"(rng >= 1.0 with rng < 2.0)"}},
        {.name = "rng", .version = "1.5"},
        {.name = "rng", .version = "2.5"},
        {.name = "withapp", .requires_ = {"(wa with wb)"}},
        {.name = "wa"},
        {.name = "wb"},
        {.name = "withoutapp", .requires_ = {"(wocap without woexcl)"}},
        {.name = "woa", .provides = {"wocap", "woexcl"}},
        {.name = "wob", .provides = {"wocap"}},
        {.name = "andrec", .recommends = {"(anda and andb)"}},
        {.name = "anda"},
        {.name = "andb"},
        // Versions RPM orders with tildes and "0" releases.
        {.name = "evrapp",
         .requires_ = {"tildelib >= 72.1~rc-1", "zerorel > 2.36-0", "caretlib > 1.0",
                       "ghostlib >= 2:1.02.185-2.nv1~"}},
        {.name = "tildelib", .version = "72.1", .release = "3"},
        {.name = "zerorel", .version = "2.36", .release = "9"},
        {.name = "caretlib", .version = "1.0^git1"},
        // An extra package whose own require nothing provides.
        {.name = "pullapp", .requires_ = {"needy"}},
        {.name = "needy", .requires_ = {"nowhere2 >= 1.0~beta"}},
        // Supplements.
        {.name = "langpack", .supplements = {"(top and helper)"}},
        {.name = "suppver", .supplements = {"mid >= 1.0"}},
        {.name = "suppold", .supplements = {"mid >= 5.0"}},
        {.name = "suppno", .supplements = {"(top and absentcap)"}},
        // Configured requires.
        {.name = "grub2-common", .version = "2.02", .release = "87", .epoch = "1"},
        {.name = "grub2-common", .version = "2.06", .release = "1", .epoch = "1"},
        // Kept packages' requires.
        {.name = "resdep", .provides = {"rescap = 2.0"}},
        {.name = "toonew", .version = "5.0"},
        // Only for the comparison of the in-memory answers with the database's.
        {.name = "replacer",
         .provides = {"/usr/share/replacer/path", "leafcap = 0.5"},
         .obsoletes = {"oldthing < 2.0", "otherold"},
         .files = {{"/etc/replacer.conf", "x\n"}, {"/usr/bin/leaftool2", "x\n"}}},
    };
    return specs;
}

// Builds a noarch file name; for example, rpm("top", "2.0") gives "top-2.0-1.noarch.rpm".
std::string rpm(const std::string& name, const std::string& version = "1.0",
                const std::string& release = "1") {
    return name + "-" + version + "-" + release + ".noarch.rpm";
}

// Needs a whole message to match exactly; a substring does not count.
bool logged(const testkit::LogCapture& log, const std::string& message) {
    const auto messages = log.messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Every test in this fixture shares one repository, built from closure_destination_specs before
// the first test runs.
class PkgAuditClosure : public pkg_audit_test::DestRepoSuite<closure_destination_specs> {
  protected:
    // Maps the installed package onto the destination package and loads it, as the
    // mapping step does.
    static void map_to(PkgAudit& audit, const std::string& src, const std::string& dest) {
        // The mapping is recorded first, then the package's info is loaded, which also adds its
        // provides and files to the audit's indexes.
        audit.check_result.add_src_to_dest_pkg(src, dest);
        audit._collect_dest_package_info(dest);
    }

    // The expected lists below are in the order packages were added (top before leaf before mid),
    // so these comparisons depend on dest_package_info iterating in insertion order.
    static Names planned(const PkgAudit& audit) {
        Names names;
        for (const auto& [name, record] : audit.dest_package_info) names.push_back(name);
        return names;
    }

    static std::string primary(PkgAudit& audit) {
        // Takes the first destination file whose name ends in primary.sqlite.
        return audit.dest_data.find_file_by_suffix("primary.sqlite").front();
    }

    static std::int64_t key_of(PkgAudit& audit, const std::string& file) {
        // Reads the package's pkgKey from the primary database by file name. The reason records
        // compare against this key.
        return table_store_access::SqliteDatabaseOp::search_package_by_pkg_name(file,
                                                                                primary(audit))
            ->pkgKey()
            .value();
    }

    // Empty records for audits that need no installed packages. It is a member because the audit
    // keeps a pointer to it.
    pkg_harvest_record::PkgHarvestMap no_records_;
};

TEST_F(PkgAuditClosure, UpgradeClosurePullsInWhatPlannedPackagesRequireAndRecommend) {
    const auto records =
        pkg_audit_test::source_records({{.name = "top"}, {.name = "broken"}, {.name = "broken2"}});
    auto audit = loaded_audit(records);
    map_to(*audit, "top-1.0-1.x86_64", rpm("top", "2.0"));
    map_to(*audit, "broken-1.0-1.x86_64", rpm("broken", "2.0"));
    // A second installed package on the same destination, recorded without loading the package
    // again. It shares broken's failures.
    audit->check_result.add_src_to_dest_pkg("broken2-1.0-1.x86_64", rpm("broken", "2.0"));
    testkit::LogCapture log;
    audit->_check_upgrade_require();

    // Requires in the database's order (leaf through the file, then mid), then the
    // recommends: recfail's own require fails, so it is not added. suppver's versioned
    // supplement holds (added during the scan), suppold's does not; langpack supplements
    // top and helper (added after the scan).
    EXPECT_EQ(planned(*audit), (Names{rpm("top", "2.0"), rpm("broken", "2.0"), rpm("leaf"),
                                      rpm("mid"), rpm("helper"), rpm("suppver"), rpm("langpack")}));
    // Lists only packages pulled in by the closure, not those mapped from installed packages.
    EXPECT_EQ(audit->check_result.dest_extra_install_pkg.items(),
              (Names{rpm("leaf"), rpm("mid"), rpm("helper"), rpm("suppver"), rpm("langpack")}));
    // The unmet require of the rejected recfail leaves nothing in the provides index.
    EXPECT_FALSE(audit->provides.contains("nowhere"));

    // One entry per installed package behind broken, both requires in it; both go before
    // the upgrade.
    int entries = 0;
    // Each entry is checked in full, so the count below proves one entry per installed package
    // behind broken.
    for (const auto& entry : audit->check_result.error_information) {
        ++entries;
        EXPECT_EQ(entry.dest_pkg, rpm("broken", "2.0"));
        EXPECT_EQ(entry.level, AuditVerdictRecord::MEDIUM);
        EXPECT_EQ(entry.conflict_type, AuditVerdictRecord::REQUIRE_MISSING);
        // In the order of the database, as the package wrote them.
        EXPECT_EQ(entry.conflict_details, rpm("broken", "2.0") + " require: alsonothere >= 2, " +
                                              rpm("broken", "2.0") + " require: nothere");
    }
    // Two entries: one for broken-1.0-1 and one for broken2-1.0-1.
    EXPECT_EQ(entries, 2);
    // Both installed packages whose destination has a missing require go before the upgrade.
    EXPECT_EQ(audit->src_pre_delete_pkg.items(),
              (Names{"broken-1.0-1.x86_64", "broken2-1.0-1.x86_64"}));
    EXPECT_TRUE(logged(log, "resolve requires error: " + rpm("broken", "2.0") +
                                ": alsonothere >= 2, " + rpm("broken", "2.0") + ": nothere"));
    // An unmet recommend is only logged; it adds no error entry and removes nothing.
    EXPECT_TRUE(logged(log, "resolve recommends error: " + rpm("top", "2.0") + ": ghostrec"));

    // Why each extra package came.
    const auto reasons = [&](const std::string& name) {
        // Serializes every reason stored under the name, so the checks below can search the text.
        Json all = Json::array();
        for (const auto& reason : *audit->extract_package_info.find(name))
            all.push_back(reason_json(reason));
        return all.dump();
    };
    const std::string db = primary(*audit);
    // An unversioned require keeps empty epoch, version and release arrays.
    const Json no_version = {
        {"epoch", Json::array()}, {"version", Json::array()}, {"release", Json::array()}};
    // Met by the index once leaf was in: the provider and the require.
    EXPECT_EQ(
        reasons(rpm("mid")),
        Json::array({Json::array({rpm("leaf"), Json::array({"leafcap", "", no_version})})}).dump());
    // Found in the database: package, require, key and database.
    const std::string top = reasons(rpm("top", "2.0"));
    // A require met from the database records four things: the provider, the require, the
    // provider's key and the database path.
    EXPECT_NE(top.find(Json::array({rpm("leaf"), Json::array({"/usr/bin/leaftool", "", no_version}),
                                    key_of(*audit, rpm("leaf")), db})
                           .dump()),
              std::string::npos)
        << top;
    EXPECT_NE(top.find("[\"" + rpm("helper") + "\",[\"helper\""), std::string::npos) << top;
    // helper came through top's recommends; its reason carries the word "recommends" and helper's
    // key.
    EXPECT_NE(top.find("\"recommends\"," + std::to_string(key_of(*audit, rpm("helper")))),
              std::string::npos)
        << top;
    // The failed candidate's reasons stay: its own under top, the missing one under it.
    EXPECT_NE(top.find("[\"" + rpm("recfail") + "\""), std::string::npos) << top;
    // Under recfail, the unmet "nowhere" has an empty provider name.
    EXPECT_NE(reasons(rpm("recfail")).find("[\"\",[\"nowhere\""), std::string::npos);
    // Supplements are recorded under the supplemented expression or capability.
    EXPECT_NE(reasons("(top and helper)").find("\"supplements\""), std::string::npos);
    EXPECT_NE(reasons("mid").find("\"supplements\""), std::string::npos);
}

TEST_F(PkgAuditClosure, RichRequiresAreClosedAsRpmJudgesThem) {
    const auto records = pkg_audit_test::source_records({{.name = "richapp"}});
    auto audit = loaded_audit(records);
    map_to(*audit, "richapp-0.9-1.x86_64", rpm("richapp"));
    // richc is not pulled in because its condition is absent. richf 2.5 is taken because it lies
    // inside the ">= 2.0 with < 3.0" range.
    audit->_check_upgrade_require();
    // (richa and richb): both; (richc if absentcond): nothing, the condition is absent;
    // (nothing or riche): riche; with: richf in range; (richg without absentcond): richg.
    // The requires come in the database's order; both parts of the "and" join together.
    EXPECT_EQ(planned(*audit), (Names{rpm("richapp"), rpm("riche"), rpm("richa"), rpm("richb"),
                                      rpm("richf", "2.5"), rpm("richg")}));
    // All five rich requires are met, so nothing is reported and nothing is pre-deleted.
    EXPECT_TRUE(audit->check_result.error_information.empty());
    EXPECT_TRUE(audit->src_pre_delete_pkg.empty());
}

TEST_F(PkgAuditClosure, RichRequiresWantingOnePackageOrSeveral) {
    struct Case {
        std::string app;
        // The planned packages after the application itself.
        Names planned;  // after the application itself
        // Whether the require is recorded as missing.
        bool missing;   // whether the require is recorded as missing
    };
    // Each case builds a fresh audit, so plans do not leak from one case to the next.
    for (const Case& c : std::vector<Case>{
             // One candidate must meet both ends of the range.
             {"rangeapp", {rpm("rng", "1.5")}, false},
             // No one package provides both.
             {"withapp", {}, true},
             // woa provides the excluded capability as well.
             {"withoutapp", {rpm("wob")}, false},
         }) {
        const auto records = pkg_audit_test::source_records({{.name = c.app}});
        auto audit = loaded_audit(records);
        map_to(*audit, c.app + "-0.9-1.x86_64", rpm(c.app));
        // A package in the plan that provides the excluded capability does not keep
        // another one from meeting "without".
        if (c.app == "withoutapp") map_to(*audit, "woa-0.9-1.x86_64", rpm("woa"));
        // Runs the closure over every mapped package.
        audit->_check_upgrade_require();
        Names expected{rpm(c.app)};
        // woa is mapped, so it sits right after the application, ahead of anything the closure
        // adds.
        if (c.app == "withoutapp") expected.push_back(rpm("woa"));
        expected.insert(expected.end(), c.planned.begin(), c.planned.end());
        EXPECT_EQ(planned(*audit), expected) << c.app;
        // ASSERT inside the loop ends the whole test at the first case whose entry count is wrong.
        ASSERT_EQ(audit->check_result.error_information.size(), c.missing ? 1u : 0u) << c.app;
        if (!c.missing) continue;
        const auto& entry = audit->check_result.error_information[0];
        EXPECT_EQ(entry.conflict_type, AuditVerdictRecord::REQUIRE_MISSING);
        EXPECT_EQ(entry.src_pkg, c.app + "-0.9-1.x86_64");
        // The details repeat the rich expression as written.
        EXPECT_EQ(entry.conflict_details, rpm(c.app) + " require: (wa with wb)");
    }
}

TEST_F(PkgAuditClosure, AndRequiresPlanEveryPartInRecommendsAndKeptPackages) {
    {
        const auto records = pkg_audit_test::source_records({{.name = "andrec"}});
        auto audit = loaded_audit(records);
        map_to(*audit, "andrec-0.9-1.x86_64", rpm("andrec"));
        audit->_check_upgrade_require();
        // The and-recommend plans anda and andb, each as a package of its own.
        EXPECT_EQ(planned(*audit), (Names{rpm("andrec"), rpm("anda"), rpm("andb")}));
    }
    // Each require is paired with an installed package name, or left empty.
    const auto records = pkg_audit_test::source_records(
        {{.name = "keepand", .requires_ = {{"(anda and andb)", ""}}}});
    auto audit = loaded_audit(records);
    audit->src_reserved_pkg.add("keepand-1.0-1.x86_64");
    // keepand was never mapped, so only the two parts of its and-require get planned.
    audit->_check_reserved_require();
    EXPECT_EQ(planned(*audit), (Names{rpm("anda"), rpm("andb")}));
    EXPECT_TRUE(audit->check_result.error_information.empty());
}

TEST_F(PkgAuditClosure, VersionsAreOrderedAsRpmOrdersThem) {
    const auto records = pkg_audit_test::source_records({{.name = "evrapp"}});
    auto audit = loaded_audit(records);
    map_to(*audit, "evrapp-0.9-1.x86_64", rpm("evrapp"));
    // tildelib 72.1-3 meets ">= 72.1~rc-1" because a tilde sorts before the plain version. zerorel
    // 2.36-9 is greater than 2.36-0. caretlib 1.0^git1 is greater than 1.0 because a caret sorts
    // after it. No package provides ghostlib.
    audit->_check_upgrade_require();
    // In the order the repository lists the requires (by name).
    EXPECT_EQ(planned(*audit), (Names{rpm("evrapp"), rpm("caretlib", "1.0^git1"),
                                      rpm("tildelib", "72.1", "3"), rpm("zerorel", "2.36", "9")}));
    // The one require nothing meets, shown as the package wrote it.
    ASSERT_EQ(audit->check_result.error_information.size(), 1u);
    // Exactly one unmet require; the epoch and the trailing tilde are kept as the package wrote
    // them.
    EXPECT_EQ(audit->check_result.error_information[0].conflict_details,
              rpm("evrapp") + " require: ghostlib >= 2:1.02.185-2.nv1~");
}

TEST_F(PkgAuditClosure, ExtraPackageWithAnUnmetRequireChargesThePackageThatPulledItIn) {
    const auto records = pkg_audit_test::source_records({{.name = "pullapp"}});
    auto audit = loaded_audit(records);
    map_to(*audit, "pullapp-0.9-1.x86_64", rpm("pullapp"));
    audit->_check_upgrade_require();
    // needy is still planned even though its own require fails.
    EXPECT_EQ(planned(*audit), (Names{rpm("pullapp"), rpm("needy")}));
    ASSERT_EQ(audit->check_result.error_information.size(), 1u);
    const auto& entry = audit->check_result.error_information[0];
    // The error is charged to the installed package that pulled needy in, while the destination
    // named is needy.
    EXPECT_EQ(entry.src_pkg, "pullapp-0.9-1.x86_64");
    EXPECT_EQ(entry.dest_pkg, rpm("needy"));
    EXPECT_EQ(entry.conflict_type, AuditVerdictRecord::REQUIRE_MISSING);
    EXPECT_EQ(entry.level, AuditVerdictRecord::MEDIUM);
    EXPECT_EQ(entry.conflict_details, rpm("needy") + " require: nowhere2 >= 1.0~beta");
    // That installed package goes before the upgrade.
    EXPECT_EQ(audit->src_pre_delete_pkg.items(), (Names{"pullapp-0.9-1.x86_64"}));
}

TEST_F(PkgAuditClosure, CandidateIsAddedOnlyWithItsWholeRequireClosure) {
    auto audit = loaded_audit(no_records_);
    const std::string db = primary(*audit);
    // recfail requires what nothing provides: nothing is committed.
    const ProvidesIndex before = audit->provides;
    // The last argument is the reason stored under the asker. The call returns the unmet
    // recommends, and a failed require does not count as one, so recfail gives an empty list.
    EXPECT_TRUE(audit
                    ->_check_requires_and_add_packages(key_of(*audit, rpm("recfail")), db, "asker",
                                                       {std::string("low_version")})
                    .empty());
    // A failed closure plans no package: not even the candidate, and nothing in the extra list.
    EXPECT_TRUE(audit->dest_package_info.empty());
    EXPECT_EQ(audit->provides.size(), before.size());
    EXPECT_TRUE(audit->check_result.dest_extra_install_pkg.empty());
    // The attempt is still recorded under the asker: the candidate, the reason passed in, its key
    // and the database.
    EXPECT_EQ(
        reason_json(audit->extract_package_info.find("asker")->front()).dump(),
        Json::array({rpm("recfail"), "low_version", key_of(*audit, rpm("recfail")), db}).dump());

    // top comes with leaf and mid (its closure, candidate first); its recommends are
    // followed right after its own commit: helper (whose recommend of top is met by then)
    // joins before the rest of the closure, ghostrec stays unmet, recfail is dropped.
    const auto unresolved =
        audit->_check_requires_and_add_packages(key_of(*audit, rpm("top", "2.0")), db, "asker", {});
    // Each unresolved entry pairs the package with its recommend; only ghostrec is left.
    EXPECT_EQ(Json(unresolved).dump(),
              Json::array({Json::array({rpm("top", "2.0"), "ghostrec"})}).dump());
    // helper is planned right after top, before the rest of top's closure (leaf, then mid).
    EXPECT_EQ(planned(*audit), (Names{rpm("top", "2.0"), rpm("helper"), rpm("leaf"), rpm("mid")}));
    // The committed closure's files and provides are indexed.
    EXPECT_TRUE(audit->files.search("/usr/bin/leaftool"));
    ASSERT_NE(audit->provides.find("leafcap"), nullptr);

    // Already planned: listed again only through the extra list's own rule, not reloaded.
    EXPECT_TRUE(audit->_check_requires_and_add_packages(key_of(*audit, rpm("mid")), db, "asker", {})
                    .empty());
    EXPECT_EQ(planned(*audit).size(), 4u);
}

TEST_F(PkgAuditClosure, SupplementExpressions) {
    auto audit = loaded_audit(no_records_);
    // Plans top and leaf, so the supplement expressions below are judged against their names and
    // leaf's leafcap = 1.5.
    audit->_collect_dest_package_info(rpm("top", "2.0"));
    audit->_collect_dest_package_info(rpm("leaf"));
    const auto holds = [&](const std::string& name) {
        // A supplements row built from values: key 1, the expression as name, and four null
        // columns.
        return audit->_check_supplements_name(table_store_access::CoreExtras::from_values(
            {std::int64_t{1}, name, std::monostate{}, std::monostate{}, std::monostate{},
             std::monostate{}}));
    };
    struct Case {
        std::string name;
        bool holds;
    };
    testkit::LogCapture log;
    // "(leafcap >= 1.2 and top)" holds because leafcap is 1.5, while ">= 2.0" does not. "(top" and
    // "(top or or leafcap)" fail to parse. "(top if leafcap)" is not counted as holding.
    for (const Case& c : std::vector<Case>{
             {"top", true},
             {"(top)", true},
             {"(top", false},
             {"/usr/bin/top", true},
             {"(leafcap >= 1.2 and top)", true},
             {"(leafcap >= 2.0 and top)", false},
             {"(absent or top and leafcap)", true},
             {"(top and (absent or leafcap))", true},
             {"(top if leafcap)", false},
             {"((top or absent) and leafcap)", true},
             {"(top or or leafcap)", false},
             {"", false},
         })
        EXPECT_EQ(holds(c.name), c.holds) << c.name;
    // A malformed expression, including the empty one, is logged as an error.
    EXPECT_TRUE(logged(log, "check supplements name error for (top or or leafcap)"));
    EXPECT_TRUE(logged(log, "check supplements name error for "));
    // An "if" expression is understood; it just does not hold, so it is not logged.
    EXPECT_FALSE(logged(log, "check supplements name error for (top if leafcap)"));
}

// The configured require is "grub2-common >= 1:2.04-8". For example, 1:2.02-87 is a conflict
// because 2.02 is lower than 2.04, while 1:2.06-1 meets it.
TEST_F(PkgAuditClosure, ConfiguredRequires) {
    struct Case {
        Names planned;
        // "" for none.
        std::string type;  // "" for none
        std::string details;
    };
    for (const Case& c : std::vector<Case>{
             {{rpm("grub2-common", "2.06")}, "", ""},
             {{rpm("grub2-common", "2.02", "87")},
              AuditVerdictRecord::REQUIRE_CONFLICT,
              "require: grub2-common >= 1:2.04-8, provide: grub2-common = 1:2.02-87"},
             {{rpm("grub2-common", "2.02", "87"), rpm("grub2-common", "2.06")},
              AuditVerdictRecord::REQUIRE_CONFLICT,
              "require: grub2-common >= 1:2.04-8, provide: grub2-common = 1:2.02-87"},
             {{rpm("top", "2.0")},
              AuditVerdictRecord::REQUIRE_MISSING,
              "grub2-common: grub2-common >= 1:2.04-8"},
         }) {
        // Each case uses a fresh audit and plans only the listed packages.
        auto audit = loaded_audit(no_records_);
        for (const auto& name : c.planned) audit->_collect_dest_package_info(name);
        audit->_check_config_require();
        const auto& verdict = audit->check_result;
        if (c.type.empty()) {
            EXPECT_TRUE(verdict.error_information.empty());
            // With no entry, the summary stays SUCCESS; a single entry turns it to FAILED.
            EXPECT_EQ(verdict.summary.result, AuditVerdictRecord::SUCCESS);
            continue;
        }
        ASSERT_EQ(verdict.error_information.size(), 1u) << c.details;
        EXPECT_EQ(verdict.error_information[0].conflict_type, c.type);
        // Configured requires are charged to "config_require" rather than to an installed package.
        EXPECT_EQ(verdict.error_information[0].src_pkg, "config_require");
        EXPECT_EQ(verdict.error_information[0].conflict_details, c.details);
        EXPECT_EQ(verdict.summary.result, AuditVerdictRecord::FAILED);
    }
}

TEST_F(PkgAuditClosure, KeptPackagesRequires) {
    // resdep provides rescap 2.0. sibling-cap is met by sibling, which is also kept. Nothing
    // provides /usr/bin/nowhere. The only toonew is 5.0. richc's condition is absent. "(richa or
    // nothing)" is met by richa.
    const auto records = pkg_audit_test::source_records({
        {.name = "keepme",
         .requires_ = {{"rescap >= 1.0", ""},
                       {"sibling-cap", "sibling-1.0-1.x86_64"},
                       {"/usr/bin/nowhere", ""},
                       {"toonew < 2.0", ""},
                       {"(richc if absentcond)", ""},
                       {"(richa or nothing)", ""}}},
        {.name = "sibling", .provides = {"sibling-cap"}},
    });
    auto audit = loaded_audit(records);
    audit->src_reserved_pkg.add("keepme-1.0-1.x86_64");
    audit->src_reserved_pkg.add("sibling-1.0-1.x86_64");
    audit->application_packages.push_back("keepme-1.0-1.x86_64");
    audit->_check_reserved_require();

    // Only the providers that must come from the repository are planned: resdep and richa.
    EXPECT_EQ(planned(*audit), (Names{rpm("resdep"), rpm("richa")}));
    EXPECT_EQ(audit->check_result.dest_extra_install_pkg.items(),
              (Names{rpm("resdep"), rpm("richa")}));
    // Each list names keepme once, for its missing file and for its toonew conflict.
    EXPECT_EQ(audit->require_missing, (Names{"keepme-1.0-1.x86_64"}));
    EXPECT_EQ(audit->require_conflict, (Names{"keepme-1.0-1.x86_64"}));
    ASSERT_EQ(audit->check_result.error_information.size(), 2u);
    // The missing file has no provider, so its details start with an empty name before the colon.
    EXPECT_EQ(audit->check_result.error_information[0].conflict_details, ": /usr/bin/nowhere");
    EXPECT_EQ(audit->check_result.error_information[1].conflict_details,
              "require: toonew < 2.0, provide: toonew = 5.0-1");
    // The conflict names the repository package that failed the version range.
    EXPECT_EQ(audit->check_result.error_information[1].dest_pkg, rpm("toonew", "5.0"));
    // The reason of the missing file: empty name, key and database.
    bool missing_reason = false;
    // Searches keepme's reasons for the record of the missing file.
    for (const auto& reason : *audit->extract_package_info.find("keepme-1.0-1.x86_64"))
        missing_reason |=
            reason_json(reason).dump() == Json::array({"", "/usr/bin/nowhere", "", "", ""}).dump();
    EXPECT_TRUE(missing_reason);
}

TEST_F(PkgAuditClosure, DeletedPackagesRequires) {
    const auto records = pkg_audit_test::source_records({
        {.name = "gone",
         .requires_ = {{"(richa >= 1.0 or somethingelse)", ""},
                       {"leafcap >= 1.0", "leaf-1.0-1.x86_64"},
                       {"/usr/bin/leaftool", ""},
                       {"othergone-cap", "othergone-1.0-1.x86_64"},
                       {"swapcap", "centos-release-7-1.x86_64"},
                       {"trulymissing", "xyz-1.0-1.x86_64"},
                       {"(absent >= 1.0 or alsoabsent)", ""}}},
        {.name = "othergone", .provides = {"othergone-cap"}},
        {.name = "centos-release", .version = "7"},
        {.name = "lowver"},
    });
    auto audit = loaded_audit(records);
    audit->_collect_dest_package_info(rpm("richa"));
    audit->_collect_dest_package_info(rpm("leaf"));
    for (const auto* name : {"gone-1.0-1.x86_64", "othergone-1.0-1.x86_64", "lowver-1.0-1.x86_64"})
        audit->src_residual_pkg.add(name);
    audit->check_result.dest_low_version_pkg.push_back({"lowver-1.0-1.x86_64", rpm("lowver")});
    const auto keys_before = audit->provides.size();
    testkit::LogCapture log;
    // Only the residual packages' requires are checked; this step plans nothing.
    audit->_check_residual_require();

    // gone is the only package put on the dnf remove list.
    EXPECT_EQ(audit->dnf_remove_packages.items(), (Names{"gone-1.0-1.x86_64"}));
    ASSERT_EQ(audit->check_result.error_information.size(), 1u);
    // The two unmet requires are joined into one entry. Each is shown as its installed provider
    // and the require, with an empty provider for the rich one.
    EXPECT_EQ(audit->check_result.error_information[0].conflict_details,
              "xyz-1.0-1.x86_64: trulymissing, : (absent >= 1.0 or alsoabsent)");
    // The provides index keeps its size, so nothing was planned.
    EXPECT_EQ(audit->provides.size(), keys_before);
    EXPECT_TRUE(logged(log, "dnf remove packages: 1, gone-1.0-1.x86_64"));
    // Looks the require up among the planned packages' provides: leaf's leafcap 1.5 is greater
    // than 1, so leaf is returned.
    EXPECT_EQ(
        audit->_get_package_name_from_dest_package_provides(audit->_parse_require("leafcap > 1")),
        rpm("leaf"));
}

TEST_F(PkgAuditClosure, InMemoryAnswersAreTheDatabaseAnswers) {
    using table_store_access::SqliteDatabaseOp;
    auto audit = loaded_audit(no_records_);
    const std::string db = primary(*audit);
    // The in-memory cache must give the same rows as the direct database queries, for every
    // lookup.
    DestQueryCache cache;
    const auto rows = [](const auto& list) {
        Json all = Json::array();
        for (const auto& row : list) all.push_back(row.to_json());
        return all.dump();
    };
    // Edge names: empty, padded with spaces, partial paths, a directory and a bare file name.
    std::vector<std::string> names = {
        "",         "  top  ",  "nothing",       "bin/leaftool",
        "leaftool", "/usr/bin", "replacer.conf", "/etc/replacer.conf"};
    for (const auto& package : SqliteDatabaseOp::collect_all_packages(db)) {
        const std::int64_t key = package.pkgKey().value();
        EXPECT_EQ(cache.package_by_key(key, db)->to_json(),
                  SqliteDatabaseOp::search_software_info_by_pkg_key(key, db)->to_json());
        EXPECT_EQ(cache.shortname_by_key(key, db),
                  SqliteDatabaseOp::search_software_shortname_by_pkg_key(key, db));
        names.push_back(package.name().value());
    }
    // An unknown key finds no package.
    EXPECT_FALSE(cache.package_by_key(99999, db));
    for (const auto& provide : SqliteDatabaseOp::collect_all_provides(db))
        names.push_back(provide.name().value());
    for (const auto& path : SqliteDatabaseOp::collect_all_core_paths(db))
        names.push_back(path.name().value());
    // These names appear only in obsoletes, so they are added here for the obsoletes lookup.
    names.push_back("oldthing");
    names.push_back("otherold");
    for (const auto& name : names) {
        EXPECT_EQ(rows(cache.packages_by_name(name, db)),
                  rows(SqliteDatabaseOp::search_all_packages_by_name(name, db)))
            << name;
        EXPECT_EQ(rows(cache.provides_by_provide_name(name, db)),
                  rows(SqliteDatabaseOp::search_all_provide_by_provide_name(name, db)))
            << name;
        EXPECT_EQ(rows(cache.provides_by_file_name(name, db)),
                  rows(SqliteDatabaseOp::search_all_provide_by_file_name(name, db)))
            << name;
        EXPECT_EQ(rows(cache.obsoletes_by_name(name, db)),
                  rows(SqliteDatabaseOp::search_all_by_name_from_obsoletes(name, db)))
            << name;
    }
    EXPECT_EQ(rows(cache.all_supplements(db)), rows(SqliteDatabaseOp::collect_all_supplements(db)));
    // Makes sure the obsoletes comparison above has rows to compare.
    EXPECT_FALSE(cache.obsoletes_by_name("oldthing", db).empty());
    // Three rows for this path, so the file-name comparison above also has rows to compare.
    EXPECT_EQ(cache.provides_by_file_name("/etc/replacer.conf", db).size(), 3u);
}

}  // namespace
}  // namespace vorn::pkg_audit
