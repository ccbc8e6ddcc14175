/*
 * Checks the integrity check, which reads a plan file (the upgrade check's result), compares it
 * with the packages rpm reports as installed, and saves the comparison as JSON under
 * /opt/q7Norvane-upgrade/output/<job id>/. IntegrityCheckResult is used directly to check its
 * counters and entry format. MigrationSoundnessAudit is driven through run(), whose INFO messages
 * give its order: reserved, upgrade, extra install, delete and other packages, then saving. Each
 * refused input (unreadable rpm database, missing or non-UUID job id, malformed or broken plan)
 * must throw and create no output folder. One case calls _init_ori_and_check_result before
 * _check_upgrade_pkg to look at the upgrade step alone.
 */
#include "vorn/migration_audit/check/migration_soundness_audit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::migration_soundness_audit {
namespace {

namespace fs = std::filesystem;
using runtime::Json;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

// A UUID-shaped id, since run() refuses job ids that are not UUIDs; it names both the output
// folder and the result file.
const std::string kJobId = "0b0f6c2e-2f5a-11ee-9c1a-0242ac120002";

// Always writes check_result.json in dir, so a later call in the same dir replaces the earlier
// plan; the returned path is also the prefix of the error messages.
std::string write_check_result(const testkit::TempDir& dir, const Json& content) {
    const std::string path = (dir / "check_result.json").string();
    utils::save_data_to_json_file(path, content);
    return path;
}

// Builds one compare entry with its keys in the order the result dumps them, so whole entries can
// be compared for equality.
Json item(const std::string& o, const std::string& c, const std::string& s, bool conclusion) {
    return Json{
        {"original", o}, {"check_upgrade", c}, {"system_upgrade", s}, {"conclusion", conclusion}};
}

// Copies a JSON array's elements into a vector so gmock's container matchers can walk it.
std::vector<Json> items_of(const Json& list) {
    return {list.begin(), list.end()};
}

TEST(CompareRecords, CountersAndSummary) {
    IntegrityCheckResult result;
    result.add_reserved_item("a-1-1.x86_64", true);
    // The planned file name keeps its .rpm suffix here; the dumped entry below shows it without,
    // as a-2-1.x86_64.
    result.add_upgrade_item("a-1-1.x86_64", "a-2-1.x86_64.rpm", "", false);
    result.add_extra_item("", "a-2-1.x86_64", "a-2-1.x86_64", true);
    result.write_summary("job");
    const Json json = result.to_json();
    // Only entries whose conclusion is false count as diffs, so the false upgrade gives
    // upgrade_diff_num 1 and the true reserved and extra entries give 0; a-1-1 appears twice as
    // original and a-2-1 twice as check_upgrade, yet each count is 1.
    EXPECT_EQ(
        runtime::dumps(json["summary"]),
        R"({"reserved_diff_num": 0, "upgrade_diff_num": 1, "delete_diff_num": 0, "extra_diff_num": 0, )"
        R"("ori_pkg_num": 1, "check_upgrade_pkg_num": 1, "system_upgrade_pkg_num": 1, "job_id": "job"})");
    EXPECT_EQ(
        runtime::dumps(json["compare"]["upgrade"][0]),
        R"({"original": "a-1-1.x86_64", "check_upgrade": "a-2-1.x86_64", "system_upgrade": "", "conclusion": false})");
    // short_name drops the last two hyphen-separated fields, so glibc-common-2.28-151.el8.x86_64
    // gives glibc-common; foo-1.0 has only one field after the name, and the result is empty
    // rather than foo.
    EXPECT_EQ(short_name("glibc-common-2.28-151.el8.x86_64"), "glibc-common");
    EXPECT_EQ(short_name("foo-1.0"), "");
}

// An "upgraded" system in a private rpm database against a plan that reaches every kind
// of comparison: kept, upgraded, extra installed and deleted packages, and the packages
// that no planned fate accounted for.
TEST(IntegrityCheck, ComparesTheUpgradedSystemWithThePlan) {
    // Installs rpms into a private database and writes under /opt, so it refuses to run outside
    // the sandbox.
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    std::vector<testkit::RpmSpec> installed;
    for (const auto& [name, version] :
         std::vector<std::pair<std::string, std::string>>{{"keep", "1.0"},
                                                          {"gone", "2.0"},
                                                          {"web", "2.0"},
                                                          {"db", "1.5"},
                                                          {"lib", "1.0"},
                                                          {"stale", "1.0"},
                                                          {"rel", "9"},
                                                          {"stray", "1.0"}}) {
        // Each spec becomes a release 1 noarch package, so keep 1.0 is installed as
        // keep-1.0-1.noarch, the form the expected entries use.
        installed.push_back({.name = name, .version = version});
    }
    db.install(testkit::build_rpms(dir.path(), installed));

    // Each name is chosen for one outcome: keep matches its reserved version; gone, db and rel are
    // installed at versions the plan does not expect; old is removed before the upgrade, so its
    // planned upgrade is not compared; stale is padded with spaces that are trimmed; x has an
    // empty source and yields no entry; missing is planned but never installed.
    const Json plan = {
        {"summary", {{"job_id", kJobId}}},
        {"src_reserve_pkg", {"keep-1.0-1.noarch", "gone-1.0-1.noarch"}},
        {"src_pre_delete_pkg", {"old-1.0-1.noarch"}},
        {"src_post_delete_pkg", {" stale-1.0-1.noarch "}},
        {"src_swap_pkg", {"swap-1.0-1.noarch", "rel-1.0-1.noarch", "lib-0.9-1.noarch"}},
        {"src_to_dest_pkg",
         {{{"src_pkg", "web-1.0-1.noarch"}, {"dest_pkg", {"web-2.0-1.noarch.rpm"}}},
          {{"src_pkg", "db-1.0-1.noarch"}, {"dest_pkg", {"db-2.0-1.noarch.rpm"}}},
          {{"src_pkg", "old-1.0-1.noarch"}, {"dest_pkg", {"old-2.0-1.noarch.rpm"}}},
          {{"src_pkg", ""}, {"dest_pkg", {"x-1-1.noarch.rpm"}}}}},
        {"dest_extra_install_pkg", {"lib-1.0-1.noarch.rpm", "missing-1.0-1.noarch.rpm"}},
        {"src_to_kzpkgs_pkg", Json::array()},
    };
    // Captured before run() so the whole sequence of step messages is seen.
    testkit::LogCapture logs;
    MigrationSoundnessAudit audit(write_check_result(dir, plan));
    audit.run();

    // The fixed output root, then the job id as the folder and again in the file name.
    const std::string result_path =
        "/opt/q7Norvane-upgrade/output/" + kJobId + "/integrity_check_result-" + kJobId + ".json";
    EXPECT_EQ(audit.result_path(), result_path);
    const Json result = utils::load_json_file(result_path);
    const Json& compare = result["compare"];
    // gone is installed at 2.0, not the reserved 1.0, so its entry is false with empty columns,
    // and the installed version is reported under upgrade instead.
    EXPECT_THAT(items_of(compare["reserved"]),
                ElementsAre(item("keep-1.0-1.noarch", "", "", true),
                            item("gone-1.0-1.noarch", "", "", false)));
    const auto upgrade = items_of(compare["upgrade"]);
    ASSERT_EQ(upgrade.size(), 6u);
    // web is installed at the planned 2.0 and holds; db is installed at 1.5, not the planned 2.0,
    // so system_upgrade is empty and the entry is false.
    EXPECT_EQ(upgrade[0], item("web-1.0-1.noarch", "web-2.0-1.noarch", "web-2.0-1.noarch", true));
    EXPECT_EQ(upgrade[1], item("db-1.0-1.noarch", "db-2.0-1.noarch", "", false));
    // The first pass follows rpm -qa's order, which the database decides.
    EXPECT_THAT(
        std::vector<Json>(upgrade.begin() + 2, upgrade.begin() + 5),
        UnorderedElementsAreArray({item("gone-1.0-1.noarch", "", "gone-2.0-1.noarch", false),
                                   item("db-1.0-1.noarch", "", "db-1.5-1.noarch", false),
                                   item("rel-1.0-1.noarch", "", "rel-9-1.noarch", false)}));
    // The swapped lib-0.9 against the installed lib-1.0 comes after the rpm -qa pass and is false,
    // even though lib-1.0 holds as a planned extra install below.
    EXPECT_EQ(upgrade[5], item("lib-0.9-1.noarch", "", "lib-1.0-1.noarch", false));
    // old is no longer installed, so its deletion holds; stale is still installed and is reported
    // by its trimmed name.
    EXPECT_THAT(items_of(compare["delete"]),
                ElementsAre(item("old-1.0-1.noarch", "", "", true),
                            item("stale-1.0-1.noarch", "", "stale-1.0-1.noarch", false)));
    // lib and missing are the planned extra installs, installed and not; stray is installed but
    // named by no plan entry; swap-1.0 has no installed counterpart and is listed here with
    // conclusion true.
    EXPECT_THAT(items_of(compare["extra"]),
                ElementsAre(item("", "lib-1.0-1.noarch", "lib-1.0-1.noarch", true),
                            item("", "missing-1.0-1.noarch", "", false),
                            item("", "", "stray-1.0-1.noarch", false),
                            item("swap-1.0-1.noarch", "", "", true)));
    // upgrade_diff_num 5 is the six upgrade entries less web; extra_diff_num 2 is missing and
    // stray; ori_pkg_num 9 counts the distinct originals keep, gone, web, db, old, stale, swap,
    // rel and lib-0.9; check_upgrade_pkg_num 4 is web, db, lib and missing; system_upgrade_pkg_num
    // 7 counts web, gone, db-1.5, rel, lib, stale and stray once each, although lib appears twice.
    EXPECT_EQ(
        runtime::dumps(result["summary"]),
        R"({"reserved_diff_num": 1, "upgrade_diff_num": 5, "delete_diff_num": 1, "extra_diff_num": 2, )"
        R"("ori_pkg_num": 9, "check_upgrade_pkg_num": 4, "system_upgrade_pkg_num": 7, "job_id": ")" +
            kJobId + R"("})");
    // The step messages pin the order in which run() compares.
    EXPECT_THAT(logs.at(logger::Level::INFO),
                ElementsAre("check reserved packages ...", "check upgrade packages ...",
                            "check extract install packages ...", "check delete packages ...",
                            "check other packages ...", "results are saved " + result_path,
                            "check finished!"));
}

// An rpm database that rpm cannot open: the installed packages are unknown, so there is
// no comparison to report (it would show every upgrade missing and every deletion done).
// The error carries rpm's own words, as the check writes no log.
TEST(IntegrityCheck, AnUnreadableRpmDatabaseEndsTheCheckWithoutAResult) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    db.install(testkit::build_rpms(dir.path(), {{.name = "web", .version = "2.0"}}));
    // Removes the database files and plants a sqlite file holding plain text, so rpm -qa exits
    // with status 1 instead of listing an empty database.
    for (const auto& entry : fs::directory_iterator(db.dbpath())) fs::remove(entry.path());
    testkit::write_file(db.dbpath() / "rpmdb.sqlite", "this is no database");
    const Json plan = {
        {"summary", {{"job_id", kJobId}}},
        {"src_to_dest_pkg",
         {{{"src_pkg", "web-1.0-1.noarch"}, {"dest_pkg", {"web-2.0-1.noarch.rpm"}}}}},
        {"src_post_delete_pkg", {"old-1.0-1.noarch"}},
    };
    MigrationSoundnessAudit audit(write_check_result(dir, plan));
    try {
        audit.run();
        FAIL() << "the check reported on an unreadable database";
    } catch (const BaseCustomException& error) {
        EXPECT_THAT(std::string(error.what()),
                    testing::StartsWith("the installed packages cannot be listed (the rpm "
                                        "database may be damaged): rpm -qa exited with status 1: "
                                        "error: "));
        EXPECT_THAT(std::string(error.what()), testing::HasSubstr("file is not a database; "));
        EXPECT_THAT(std::string(error.what()), testing::Not(testing::HasSubstr("log")));
    }
    // The failure comes before any output folder is created.
    EXPECT_FALSE(fs::exists("/opt/q7Norvane-upgrade/output"));
}

// The run identifier names the result's folder and file: a plan without one is refused
// with the key it lacks, and writes nothing; an empty plan with one is compared as usual.
TEST(IntegrityCheck, EmptyPlanAndMissingRunIdentifier) {
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    // Each refused plan, paired with the words the message uses for what it found: none when
    // summary or job_id is absent, an empty text when job_id is "".
    const struct {
        Json plan;
        std::string found;
    } refused[] = {
        {Json::object(), "none"},
        {{{"summary", Json::object()}, {"src_reserve_pkg", {"keep-1.0-1.noarch"}}}, "none"},
        {{{"summary", {{"job_id", ""}}}}, "an empty text"},
    };
    for (const auto& c : refused) {
        const std::string path = write_check_result(dir, c.plan);
        MigrationSoundnessAudit audit(path);
        try {
            audit.run();
            ADD_FAILURE() << "a plan without run identifier was compared: " << c.plan.dump();
        } catch (const BaseCustomException& e) {
            // The message starts with the plan's path and names the dotted key it lacks.
            EXPECT_EQ(std::string(e.what()),
                      path +
                          ": expected the key \"summary.job_id\" with the identifier of the "
                          "upgrade check, which names the result file; found " +
                          c.found);
        }
    }
    EXPECT_FALSE(fs::exists("/opt/q7Norvane-upgrade/output"));

    // A plan holding only a job id still runs against the empty private database, and each compare
    // list comes out as an empty array.
    MigrationSoundnessAudit audit(write_check_result(dir, {{"summary", {{"job_id", kJobId}}}}));
    audit.run();
    EXPECT_EQ(audit.result_path(), "/opt/q7Norvane-upgrade/output/" + kJobId +
                                       "/integrity_check_result-" + kJobId + ".json");
    const Json result = utils::load_json_file(audit.result_path());
    EXPECT_EQ(result["summary"]["job_id"], kJobId);
    EXPECT_EQ(result["compare"]["reserved"], Json::array());
}

// Lists as long as a large server's: each deletion once, trimmed, in the order first
// listed over both lists; a planned upgrade of a package removed before the upgrade is
// not compared, one of a package removed after it is.
TEST(IntegrityCheck, LongListsKeepTheirOrder) {
    testkit::TempDir dir;
    const int n = 3000;
    Json pre = Json::array(), post = Json::array(), upgrades = Json::array();
    std::vector<std::string> deletions, compared;
    // Counting down from 3000: multiples of 3 go to pre, padded with a leading space when odd;
    // numbers one above a multiple of 3 go to post with a trailing space; every number gets a
    // planned upgrade. So 3000 is pre unpadded, 2999 is in neither list, 2998 is post padded and
    // 2997 is pre padded.
    for (int i = n; i > 0; --i) {
        const std::string name = "p" + std::to_string(i) + "-1.0-1.noarch";
        if (i % 3 == 0) {
            pre.push_back(i % 2 ? " " + name : name);
        } else if (i % 3 == 1) {
            post.push_back(name + " ");
        }
        upgrades.push_back(
            {{"src_pkg", name}, {"dest_pkg", {"p" + std::to_string(i) + "-2-1.noarch.rpm"}}});
        // Only unpadded pre-deletions, the even multiples of 3, drop out: p3000 is not compared,
        // while p2997, whose pre entry starts with a space, still is.
        if (i % 3 != 0 || i % 2) compared.push_back(name);  // a padded entry is no match
    }
    // Repeats, within a list and across the lists, of unpadded pre-deletions.
    for (int i = 6; i <= n; i += 300) {
        // 6 plus multiples of 300 are all even multiples of 3, already in pre unpadded, so these
        // repeats check that the first position is kept.
        pre.push_back("p" + std::to_string(i) + "-1.0-1.noarch");
        post.push_back("p" + std::to_string(i) + "-1.0-1.noarch");
    }
    // Expected order: trimmed names, first occurrence wins, every pre name before any new post
    // name, so p3000 leads and the repeats add nothing.
    for (const auto& entry : pre) {
        const std::string name = runtime::strip(entry.get<std::string>());
        if (std::find(deletions.begin(), deletions.end(), name) == deletions.end())
            deletions.push_back(name);
    }
    for (const auto& entry : post) {
        const std::string name = runtime::strip(entry.get<std::string>());
        if (std::find(deletions.begin(), deletions.end(), name) == deletions.end())
            deletions.push_back(name);
    }
    MigrationSoundnessAudit audit(write_check_result(dir, {{"summary", {{"job_id", kJobId}}},
                                                           {"src_pre_delete_pkg", pre},
                                                           {"src_post_delete_pkg", post},
                                                           {"src_to_dest_pkg", upgrades}}));
    // The two steps are called directly, init first, as it loads the plan lists the upgrade step
    // compares.
    audit._init_ori_and_check_result();
    EXPECT_EQ(audit.delete_packages, deletions);
    audit._check_upgrade_pkg();
    std::vector<std::string> upgraded;
    for (const auto& item : audit.integrity_check_result.compare.upgrade)
        upgraded.push_back(item.original);
    EXPECT_EQ(upgraded, compared);
}

TEST(IntegrityCheck, RunIdentifierThatIsNoUuidIsRefused) {
    testkit::TempDir dir;
    // Two contain path separators and one only has the wrong form; none may create the output
    // folder.
    for (const std::string bad : {"../../etc", "a/b", "not-a-uuid"}) {
        MigrationSoundnessAudit audit(write_check_result(dir, {{"summary", {{"job_id", bad}}}}));
        EXPECT_THROW(audit.run(), BaseCustomException) << bad;
    }
    EXPECT_FALSE(fs::exists("/opt/q7Norvane-upgrade/output"));
}

TEST(IntegrityCheck, MalformedPlanEndsTheRunWithoutAResult) {
    testkit::TempDir dir;
    // A plan file that does not exist raises the runtime's FileNotFoundError rather than the
    // check's own exception.
    MigrationSoundnessAudit missing((dir / "none.json").string());
    EXPECT_THROW(missing.run(), runtime::FileNotFoundError);
    // What is wrong is told against the file, in words rather than the parser's codes.
    const struct {
        Json plan;
        std::string failure;
    } cases[] = {
        {{{"src_to_dest_pkg", {"not an object"}}}, " does not hold what was expected: "},
        {{{"src_reserve_pkg", {1}}},
         " does not hold what was expected: type must be string, but is number"},
        {Json::array(), " does not hold what was expected: check result is not a JSON object"},
    };
    for (const auto& c : cases) {
        const std::string path = write_check_result(dir, c.plan);
        MigrationSoundnessAudit bad(path);
        try {
            bad.run();
            ADD_FAILURE() << "a malformed plan was accepted: " << c.plan.dump();
        } catch (const BaseCustomException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(path + c.failure)) << e.what();
            // The parser's exception name must not appear in the message.
            EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
        }
    }
    // Truncated JSON is reported as invalid JSON rather than as a plan of the wrong shape.
    testkit::write_file(dir / "broken.json", "{\"summary\": ");
    MigrationSoundnessAudit broken((dir / "broken.json").string());
    try {
        broken.run();
        ADD_FAILURE() << "broken JSON was accepted";
    } catch (const BaseCustomException& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with((dir / "broken.json").string() +
                                                      " is not valid JSON: parse error"))
            << e.what();
    }
    EXPECT_FALSE(fs::exists("/opt/q7Norvane-upgrade/output"));
}

}  // namespace
}  // namespace vorn::migration_soundness_audit
