/*
 * Tests AuditVerdictRecord, the outcome of a package migration audit. It records which source
 * packages are reserved, deleted, swapped or mapped to destination packages, which destination
 * packages are extra installs, the conflict entries and their levels, and a summary with counts.
 * The golden test calls the recording methods in the order the audit steps use, fixes the
 * clock-dependent summary values, and compares the written JSON file as a whole with a stored
 * file. The other tests each pin one rule: how entries merge, how set_error_level matches names,
 * how count_pkg_info counts, and how the name lists strip names, skip repeats and keep insertion
 * order.
 */
#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/clock.hpp"

namespace vorn::audit_verdict_record {
namespace {

using Names = std::vector<std::string>;
using R = AuditVerdictRecord;

// Copies the list's items into a plain vector so that EXPECT_EQ can compare them with a Names
// literal.
Names names_of(const NameList& list) {
    return list.items();
}

// Records a small audit the way the package audit's steps reach their verdicts, in their
// order, and writes it as the check-result file.
TEST(AuditVerdictRecordFile, GoldenCheckResultBuiltThroughTheRecordingOperations) {
    // The job id goes into the summary and into the output file name, and the stored file to
    // compare against is found by that same name.
    const std::string job_id = "1f6e2b34-8d1c-11ee-9a4e-525400b3c4d5";
    R record;

    // Mapping step: swap, configured pre-delete, upgrades, a low version.
    record.add_src_swap_pkg("centos-release-7-9.2009.1.el7.centos.x86_64");
    // Recorded before the pre-delete itself; it is a REQUIRE_CONFLICT entry at MEDIUM, so later
    // require-missing calls cannot merge into it.
    record.add_error_information({.src_pkg_name = "lvm2-cluster-2.02.187-6.el7.x86_64",
                                  .conflict_details = "config pre delete package",
                                  .conflict_type = R::REQUIRE_CONFLICT,
                                  .level = R::MEDIUM});
    record.add_src_pre_delete_pkg("lvm2-cluster-2.02.187-6.el7.x86_64");
    record.add_delete_pkg_reason("lvm2-cluster-2.02.187-6.el7.x86_64", "config pre delete package");
    record.add_src_to_dest_pkg("bash-4.2.46-34.el7.x86_64", "bash-5.1.8-6.nv2203.x86_64.rpm");
    // A second destination for the same source joins the existing zlib mapping rather than making
    // a new entry, as MappingsAndUpgradeLookups checks.
    record.add_src_to_dest_pkg("zlib-1.2.7-18.el7.x86_64", "zlib-1.2.11-21.nv2203.x86_64.rpm");
    record.add_src_to_dest_pkg("zlib-1.2.7-18.el7.x86_64",
                               "zlib-devel-1.2.11-21.nv2203.x86_64.rpm");
    // Low-version pairs have no add_ method and are appended directly as (source, destination)
    // pairs.
    record.dest_low_version_pkg.emplace_back("tzdata-2023c-1.el7.noarch",
                                             "tzdata-2022a-1.nv2203.noarch.rpm");

    // Requires checks: extra installs (one of them already an upgrade target), missing and
    // conflicting requires.
    record.add_dest_extra_install_pkg(" ncurses-libs-6.3-5.nv2203.x86_64.rpm ");
    // zlib-devel is already a destination of the zlib mapping, so this call adds nothing; the
    // padded ncurses name before it is stored stripped.
    record.add_dest_extra_install_pkg("zlib-devel-1.2.11-21.nv2203.x86_64.rpm");
    record.add_dest_extra_install_pkg("libgcc-10.3.1-10.nv2203.x86_64.rpm");
    // The argument order is requirement, requiring package, providing package; the second call for
    // app joins the first entry's details instead of adding one.
    record.add_require_missing("libfoo.so.1()(64bit)", "app-1.0-1.el7.x86_64",
                               "foo-libs-1.0-1.el7.x86_64");
    record.add_require_missing("perl(Foo)", "app-1.0-1.el7.x86_64", "perl-Foo-0.3-1.el7.noarch");
    // A different source package, so this starts its own REQUIRE_MISSING entry.
    record.add_error_information({.src_pkg_name = "python3-3.9.9-7.nv2203.x86_64.rpm",
                                  .conflict_details = "python3-libs",
                                  .conflict_type = R::REQUIRE_MISSING,
                                  .level = R::MEDIUM});
    record.add_require_conflict("openssl-libs >= 1:1.1.1", "openssl-libs = 1:1.0.2k",
                                "tool-2.0-1.el7.x86_64", "openssl-libs-1.0.2k-25.el7.x86_64");

    // Conflict checks.
    record.add_file_conflict("old-docs-1.0-1.el7.noarch", "docs-2.0-1.nv2203.noarch.rpm",
                             "/usr/share/doc/a,/usr/share/doc/b");
    record.add_provide_conflict_conflict("agent-3.1-2.el7.x86_64",
                                         "monitor-1.4-1.nv2203.x86_64.rpm",
                                         ProvidePairs{{"agent = 3.1-2.el7", "agent < 4"}});
    // With true, source and destination are exchanged in the stored entry, and its text lists the
    // conflict before the provide.
    record.add_provide_conflict_conflict("monitor-1.4-1.nv2203.x86_64.rpm",
                                         "agent-3.1-2.el7.x86_64",
                                         ProvidePairs{{"monitor = 1.4", "monitor"}}, true);

    // Business-package rules: reserved and removed sets, then the levels.
    record.add_src_reserve_pkg(
        std::set<std::string>{"app-1.0-1.el7.x86_64", "agent-3.1-2.el7.x86_64"});
    // lvm2-cluster is already in the pre-delete list, so adding it again from a set changes
    // nothing.
    record.add_src_pre_delete_pkg(std::set<std::string>{"lvm2-cluster-2.02.187-6.el7.x86_64"});
    record.add_src_post_delete_pkg(
        std::set<std::string>{"old-docs-1.0-1.el7.noarch", "kernel-3.10.0-1160.el7.x86_64"});
    // set_error_level accepts a set, a vector or one name and sets the level on every entry whose
    // source or destination equals one of them.
    record.set_error_level(std::set<std::string>{"old-docs-1.0-1.el7.noarch"}, R::LOW);
    record.set_error_level(Names{"tool-2.0-1.el7.x86_64"}, R::MEDIUM);
    // agent is the source of one provide-conflict entry and the destination of the other, so both
    // entries become HIGH.
    record.set_error_level(Names{"agent-3.1-2.el7.x86_64"}, R::HIGH);

    // Conflicts among destination packages, merged into one entry.
    record.add_error_information({.src_pkg_name = "zlib-1.2.7-18.el7.x86_64",
                                  .dest_pkg_name = "zlib-devel-1.2.11-21.nv2203.x86_64.rpm",
                                  .conflict_details = "upgrade packages: a,b conflict",
                                  .conflict_type = R::PROVIDE_PROVIDE_CONFLICT,
                                  .level = R::MEDIUM});
    // Same type, source and destination as the entry above, so it merges into it: the details are
    // joined with ", " and the earlier MEDIUM level is kept.
    record.add_error_information(
        {.src_pkg_name = "zlib-1.2.7-18.el7.x86_64",
         .dest_pkg_name = "zlib-devel-1.2.11-21.nv2203.x86_64.rpm",
         .conflict_details = "do not need to be removed, reserve one package",
         .conflict_type = R::PROVIDE_PROVIDE_CONFLICT,
         .level = R::HIGH});

    // The audit sorts four lists; a later pass appends behind the sorted names.
    for (NameList* list : {&record.src_reserve_pkg, &record.src_pre_delete_pkg,
                           &record.src_post_delete_pkg, &record.dest_extra_install_pkg}) {
        // Only these four lists are sorted; names added afterwards are appended behind the sorted
        // ones.
        list->sort();
    }
    record.add_dest_extra_install_pkg("glibc-2.34-70.nv2203.x86_64.rpm");
    // A kzpkgs mapping is kept apart from src_to_dest_pkg but also counts as an upgrade for
    // is_upgrade_pkg.
    record.add_src_to_kzpkgs_pkg("legacy-tool-0.9-1.el7.x86_64", "legacy-tool-0.9-3.kz.x86_64.rpm");

    // URL collection, summary and counts, reasons, file.
    record.add_pkg_info(
        {.pkg_name = "bash-5.1.8-6.nv2203.x86_64.rpm",
         .url = "http://127.0.0.1:8080/everything/Packages/bash-5.1.8-6.nv2203.x86_64.rpm",
         .size_installed = 6983234,
         .size_package = 1693420,
         .size_archive = 7010972});
    // Fields left out keep their defaults, so this entry has an empty url and digest and zero
    // installed and archive sizes.
    record.add_pkg_info({.pkg_name = "zlib-1.2.11-21.nv2203.x86_64.rpm", .size_package = 95012});

    // The start is moved 2.5 seconds into the past, so the computed runtime must be at least 2.5.
    const double start = runtime::wall_clock_seconds() - 2.5;
    runtime::Json base_info = {{"collect_type", {"migration-audit-harvest"}},
                               {"uuid", job_id},
                               {"ip_address", "192.0.2.10"},
                               {"os_name", "centos7.9"},
                               {"arch", "x86_64"}};
    // set_summary takes the ip, os and arch from base_info, the target OS and job id from its
    // arguments, and computes runtime and generate_time from the start time and the clock.
    record.set_summary(start, base_info, "Norvane22.03-LTS", job_id);
    // The first argument becomes src_pkg_num and the second dest_pkg_num.
    record.count_pkg_info(412, 397);
    // A second reason for lvm2-cluster is appended to the first one with "; ".
    record.add_delete_pkg_reason("lvm2-cluster-2.02.187-6.el7.x86_64", "pre delete");
    record.add_delete_pkg_reason("old-docs-1.0-1.el7.noarch",
                                 "clear environment, not found update pkg");

    ASSERT_TRUE(record.summary.runtime.is_number());
    const double runtime_seconds = record.summary.runtime.get<double>();
    EXPECT_GE(runtime_seconds, 2.5);
    EXPECT_LT(runtime_seconds, 60.0);
    // Multiplying the runtime by 1000 must give a whole number, so it is kept to millisecond
    // precision.
    EXPECT_DOUBLE_EQ(runtime_seconds * 1000, std::round(runtime_seconds * 1000));
    EXPECT_TRUE(std::regex_match(record.summary.generate_time, std::regex("[0-9]{14}")));
    // The clock-dependent values are fixed so that the file can be compared whole.
    record.summary.runtime = 2.517;
    record.summary.generate_time = "20261213140512";

    testkit::TempDir dir;
    const auto path = dir / ("check_result-" + job_id + ".json");
    // The whole text of the file is compared, so key order, number formatting and layout all have
    // to match the stored file.
    utils::save_data_to_json_file(path.string(), record.to_json());
    const auto golden = testkit::source_dir() / "tests/vorn/migration_audit/datastruct/golden" /
                        ("check_result-" + job_id + ".json");
    EXPECT_EQ(testkit::read_file(path), testkit::read_file(golden));
}

// A fresh record has result "success", runtime as an empty string until set_summary runs, zero
// counts, and its lists in a fixed key order. A default ErrorInformation has an empty
// conflict_type and level 3.
TEST(AuditVerdictRecordFile, NewRecordHoldsEmptyFieldsInOrder) {
    const runtime::Json json = R().to_json();
    EXPECT_EQ(
        runtime::dumps(json),
        "{\"summary\": {\"ip_address\": \"\", \"src_os\": \"\", \"target_os\": \"\", \"arch\": "
        "\"\", "
        "\"runtime\": \"\", \"generate_time\": \"\", \"job_id\": \"\", \"result\": \"success\"}, "
        "\"count_info\": {\"error_info_num\": 0, \"src_reserved_pkg_num\": 0, "
        "\"src_to_dest_pkg_num\": 0, "
        "\"src_delete_pkg_num\": 0, \"dest_extra_install_pkg_num\": 0, \"dest_pkg_num\": 0, "
        "\"src_pkg_num\": 0}, \"error_information\": [], \"src_reserve_pkg\": [], "
        "\"src_pre_delete_pkg\": [], \"src_post_delete_pkg\": [], \"src_swap_pkg\": [], "
        "\"src_to_dest_pkg\": [], \"src_to_kzpkgs_pkg\": [], \"dest_extra_install_pkg\": [], "
        "\"src_delete_pkg_reason\": {}, \"dest_low_version_pkg\": [], \"dest_pkg_url\": {}}");
    EXPECT_EQ(runtime::dumps(ErrorInformation().to_json()),
              "{\"src_pkg\": \"\", \"dest_pkg\": \"\", \"conflict_details\": \"\", "
              "\"conflict_type\": \"\", "
              "\"level\": 3}");
    EXPECT_EQ(runtime::dumps(PackageInfo().to_json()),
              "{\"url\": \"\", \"digest\": \"\", \"size_installed\": 0, \"size_package\": 0, "
              "\"size_archive\": 0}");
    // HIGH is the largest value, so a default entry starts at the highest level.
    EXPECT_EQ(R::HIGH, 3);
    EXPECT_EQ(R::MEDIUM, 2);
    EXPECT_EQ(R::LOW, 1);
}

// Which error entries merge, and how their details and levels end up.
TEST(AuditVerdictRecordErrors, MergeRules) {
    // Each case records into a fresh record, then compares the (source, destination, details,
    // type, level) tuples of the error entries, in order.
    struct Case {
        const char* name;
        std::function<void(R&)> record;
        std::vector<std::tuple<std::string, std::string, std::string, std::string, int>> entries;
    };
    const std::vector<Case> cases = {
        {"same type, source and destination merge and keep the first level",
         [](R& r) {
             r.add_error_information({.src_pkg_name = "a",
                                      .dest_pkg_name = "x",
                                      .conflict_details = "one",
                                      .conflict_type = R::PROVIDE_PROVIDE_CONFLICT,
                                      .level = R::MEDIUM});
             r.add_error_information({.src_pkg_name = "a",
                                      .dest_pkg_name = "x",
                                      .conflict_details = "two",
                                      .conflict_type = R::PROVIDE_PROVIDE_CONFLICT,
                                      .level = R::LOW});
         },
         {{"a", "x", "one, two", R::PROVIDE_PROVIDE_CONFLICT, 2}}},
        {"another destination or type makes a new entry",
         [](R& r) {
             // With no type given, add_error_information uses REQUIRE_MISSING, unlike a default
             // ErrorInformation, which has an empty type; the level defaults to 3.
             r.add_error_information(
                 {.src_pkg_name = "a", .dest_pkg_name = "x", .conflict_details = "one"});
             r.add_error_information(
                 {.src_pkg_name = "a", .dest_pkg_name = "y", .conflict_details = "two"});
             r.add_error_information({.src_pkg_name = "a",
                                      .dest_pkg_name = "x",
                                      .conflict_details = "three",
                                      .conflict_type = R::REQUIRE_CONFLICT});
         },
         {{"a", "x", "one", R::REQUIRE_MISSING, 3},
          {"a", "y", "two", R::REQUIRE_MISSING, 3},
          {"a", "x", "three", R::REQUIRE_CONFLICT, 3}}},
        {"no option at all",
         [](R& r) { r.add_error_information(); },
         {{"", "", "", R::REQUIRE_MISSING, 3}}},
        {"require missing twice for one package joins the details",
         [](R& r) {
             // Details are written as "provider: requirement", and a second call for the same
             // package joins them with ", ".
             r.add_require_missing("libz.so.1", "app", "zlib");
             r.add_require_missing("perl(X)", "app", "perl-X");
         },
         {{"app", "", "zlib: libz.so.1, perl-X: perl(X)", R::REQUIRE_MISSING, 3}}},
        {"require missing extends an entry with a destination and another level",
         [](R& r) {
             r.add_error_information({.src_pkg_name = "app",
                                      .dest_pkg_name = "d.rpm",
                                      .conflict_details = "first",
                                      .conflict_type = R::REQUIRE_MISSING,
                                      .level = R::MEDIUM});
             // It merges into app's REQUIRE_MISSING entry even though that entry has a
             // destination, and the entry keeps its MEDIUM level.
             r.add_require_missing("req", "app", "prov");
         },
         {{"app", "d.rpm", "first, prov: req", R::REQUIRE_MISSING, 2}}},
        {"require missing does not extend another type or package",
         [](R& r) {
             // add_require_conflict takes (requirement, provide, source, destination) and writes
             // "require: r, provide: p"; later require-missing calls for app do not join this
             // entry.
             r.add_require_conflict("r", "p", "app", "d");
             r.add_require_missing("req", "other", "prov");
             r.add_require_missing("req", "app", "prov");
         },
         {{"app", "d", "require: r, provide: p", R::REQUIRE_CONFLICT, 3},
          {"other", "", "prov: req", R::REQUIRE_MISSING, 3},
          {"app", "", "prov: req", R::REQUIRE_MISSING, 3}}},
        {"add_error_information merges into a require-missing entry without destination",
         [](R& r) {
             r.add_require_missing("req", "app", "prov");
             // It has no destination and the default REQUIRE_MISSING type, so it merges into the
             // require-missing entry; the entry's level stays 3 even though LOW was given.
             r.add_error_information(
                 {.src_pkg_name = "app", .conflict_details = "more", .level = R::LOW});
         },
         {{"app", "", "prov: req, more", R::REQUIRE_MISSING, 3}}},
        {"require conflict and file conflict append every time",
         [](R& r) {
             // Repeated require-conflict and file-conflict calls never merge, even when they are
             // identical.
             r.add_require_conflict("r", "p", "app", "d");
             r.add_require_conflict("r", "p", "app", "d");
             r.add_file_conflict("s", "d", "/a,/b");
             r.add_file_conflict("s", "d", "/a,/b");
         },
         {{"app", "d", "require: r, provide: p", R::REQUIRE_CONFLICT, 3},
          {"app", "d", "require: r, provide: p", R::REQUIRE_CONFLICT, 3},
          {"s", "d", "/a,/b", R::FILE_CONFLICT, 3},
          {"s", "d", "/a,/b", R::FILE_CONFLICT, 3}}},
        {"provide pieces: empty list, two pairs, exchanged pair, exchanged text",
         [](R& r) {
             // Each pair is written as "src provide: A, dest conflict: B; " with a trailing "; ",
             // and an empty pair list gives empty details. With true, the packages swap sides and
             // the pair is written as "src conflict: B, dest provide: A; ". A prepared string is
             // stored as it is.
             r.add_provide_provide_conflict("s", "d", {});
             r.add_provide_provide_conflict("s", "d", {{"a = 1", "a = 2"}, {"b", "b"}});
             r.add_provide_conflict_conflict("pkg-b", "pkg-a",
                                             ProvidePairs{{"liba = 2.0", "liba < 2.0"}}, true);
             r.add_provide_conflict_conflict("pkg-b", "pkg-a", std::string("prepared text"), true);
             r.add_provide_conflict_conflict("s", "d", ProvidePairs{});
         },
         {{"s", "d", "", R::PROVIDE_PROVIDE_CONFLICT, 3},
          {"s", "d", "src provide: a = 1, dest conflict: a = 2; src provide: b, dest conflict: b; ",
           R::PROVIDE_PROVIDE_CONFLICT, 3},
          {"pkg-a", "pkg-b", "src conflict: liba < 2.0, dest provide: liba = 2.0; ",
           R::PROVIDE_CONFLICT_CONFLICT, 3},
          {"pkg-a", "pkg-b", "prepared text", R::PROVIDE_CONFLICT_CONFLICT, 3},
          {"s", "d", "", R::PROVIDE_CONFLICT_CONFLICT, 3}}},
        {"a provide-conflict entry equal to an earlier one is not merged by "
         "add_error_information's key",
         [](R& r) {
             r.add_provide_conflict_conflict("s", "d", std::string("one"));
             // add_error_information merges into the earlier provide-conflict entry, but the next
             // add_provide_conflict_conflict call appends a new entry again.
             r.add_error_information({.src_pkg_name = "s",
                                      .dest_pkg_name = "d",
                                      .conflict_details = "two",
                                      .conflict_type = R::PROVIDE_CONFLICT_CONFLICT});
             r.add_provide_conflict_conflict("s", "d", std::string("three"));
         },
         {{"s", "d", "one, two", R::PROVIDE_CONFLICT_CONFLICT, 3},
          {"s", "d", "three", R::PROVIDE_CONFLICT_CONFLICT, 3}}},
    };
    for (const Case& c : cases) {
        R record;
        c.record(record);
        std::vector<std::tuple<std::string, std::string, std::string, std::string, int>> got;
        for (const ErrorInformation& e : record.error_information) {
            got.emplace_back(e.src_pkg, e.dest_pkg, e.conflict_details, e.conflict_type, e.level);
        }
        EXPECT_EQ(got, c.entries) << c.name;
    }
}

TEST(AuditVerdictRecordErrors, SetErrorLevelMatchesWholeNamesOnEitherSide) {
    R record;
    record.add_file_conflict("bash", "x.rpm", "/a");  // 0
    record.add_file_conflict("b", "bash", "/b");      // 1
    record.add_file_conflict("a", "s", "/c");         // 2
    record.add_file_conflict("zsh", "y.rpm", "/d");   // 3
    record.add_file_conflict("k", "k", "/e");         // 4
    auto levels = [&] {
        std::vector<int> out;
        for (const ErrorInformation& e : record.error_information) out.push_back(e.level);
        return out;
    };
    // Names must match in full, so "bash" sets entry 0 as source and entry 1 as destination, while
    // "b" and "s" are not touched.
    record.set_error_level("bash", R::LOW);
    EXPECT_EQ(levels(), (std::vector<int>{1, 1, 3, 3, 3}));
    // Names that match no entry are ignored; "k" is on both sides of entry 4, so that entry is set
    // once.
    record.set_error_level(std::set<std::string>{"y.rpm", "k", "unknown"}, R::MEDIUM);
    EXPECT_EQ(levels(), (std::vector<int>{1, 1, 3, 2, 2}));
    // A level can be raised again after it was lowered.
    record.set_error_level(std::string("bash"), R::HIGH);
    EXPECT_EQ(levels(), (std::vector<int>{3, 3, 3, 2, 2}));
    // Entries recorded after the levels were set keep the level they came with.
    record.add_error_information({.src_pkg_name = "bash", .level = R::LOW});
    EXPECT_EQ(record.error_information[5].level, R::LOW);
}

TEST(AuditVerdictRecordCounts, CountRules) {
    R record;
    // Each name s1, s2 or s3 matches only its own entries, so the levels come out 3, 2, 3, 1;
    // error_info_num is 2, which counts only the two level-3 entries.
    for (int level : {3, 2, 3, 1}) {
        record.add_file_conflict("s" + std::to_string(level), "d", "f");
        record.set_error_level("s" + std::to_string(level), level);
    }
    // Six pairs are added across the two kinds of mapping, but src_to_dest_pkg_num comes out 3, so
    // repeated pairs are not counted one by one.
    record.add_src_to_dest_pkg("a", "x");
    record.add_src_to_dest_pkg("a", "y");
    record.add_src_to_dest_pkg("b", "y");
    record.add_src_to_dest_pkg("b", "y");
    record.add_src_to_kzpkgs_pkg("c", "x");
    record.add_src_to_kzpkgs_pkg("c", "z");
    record.add_src_pre_delete_pkg(Names{"p", "r"});
    record.add_src_post_delete_pkg(Names{"p", "q"});
    // assign sets the list directly and skips the duplicate check, so post-delete holds q twice;
    // the delete count still comes out 3.
    record.src_post_delete_pkg.assign(Names{"p", "q", "q"});
    // The repeated k1 is skipped when added, which leaves two reserved packages.
    record.add_src_reserve_pkg(Names{"k1", "k2", "k1"});
    record.add_dest_extra_install_pkg("e1");
    record.add_dest_extra_install_pkg("e1");
    // The repeated e1 is skipped, and x is skipped because it is a mapped destination, leaving one
    // extra install.
    record.add_dest_extra_install_pkg("x");

    record.count_pkg_info(10, 20);
    const Count& c = record.count_info;
    EXPECT_EQ(c.error_info_num, 2);
    EXPECT_EQ(c.src_reserved_pkg_num, 2);
    EXPECT_EQ(c.src_to_dest_pkg_num, 3);
    EXPECT_EQ(c.src_delete_pkg_num, 3);
    EXPECT_EQ(c.dest_extra_install_pkg_num, 1);
    EXPECT_EQ(c.dest_pkg_num, 20);
    EXPECT_EQ(c.src_pkg_num, 10);

    // A second call adds to the error count and recomputes the rest.
    record.count_pkg_info(10, 20);
    // The error count grows by 2 on each call, while the other counts are recomputed to the same
    // values.
    EXPECT_EQ(c.error_info_num, 4);
    EXPECT_EQ(c.src_to_dest_pkg_num, 3);
    EXPECT_EQ(c.src_delete_pkg_num, 3);
}

// Names are stripped of surrounding whitespace, blanks and names already present are skipped, and
// the first insertion order is kept.
TEST(AuditVerdictRecordFates, AppendUnlessPresentFamilyStripsAndSkips) {
    R record;
    record.add_src_reserve_pkg("  pkg-a \t");
    record.add_src_reserve_pkg("xy");
    EXPECT_EQ(names_of(record.src_reserve_pkg), (Names{"pkg-a", "xy"}));

    record.add_src_pre_delete_pkg("pkg-b");
    record.add_src_pre_delete_pkg(Names{"", "   ", "pkg-a", "pkg-a", "pkg-b", " pkg-a"});
    EXPECT_EQ(names_of(record.src_pre_delete_pkg), (Names{"pkg-b", "pkg-a"}));

    // A std::set is iterated in sorted order, so s1 is added before s2, and the later single s1 is
    // a repeat.
    record.add_src_swap_pkg(std::set<std::string>{"s2", "s1"});
    record.add_src_swap_pkg("s1");
    EXPECT_EQ(names_of(record.src_swap_pkg), (Names{"s1", "s2"}));

    // The post-delete rebuild: an emptied list refilled in the given order.
    record.add_src_post_delete_pkg(Names{"c", "a", "b"});
    const Names kept = {"c", "b"};
    // Clearing and refilling drops "a" entirely, and the list then follows the order of the given
    // names.
    record.src_post_delete_pkg.clear();
    record.add_src_post_delete_pkg(kept);
    EXPECT_EQ(names_of(record.src_post_delete_pkg), kept);
    EXPECT_FALSE(record.src_post_delete_pkg.contains("a"));
}

// Extra installs skip any name that is a destination of a src_to_dest or kzpkgs mapping, blank
// names, and names that match an existing entry once stripped.
TEST(AuditVerdictRecordFates, ExtraInstallsSkipMappedAndRepeatedNames) {
    R record;
    record.add_src_to_dest_pkg("src-a", "pkg-x");
    record.add_src_to_kzpkgs_pkg("src-b", "pkg-k");
    record.add_dest_extra_install_pkg("pkg-x");
    record.add_dest_extra_install_pkg("pkg-k");
    record.add_dest_extra_install_pkg("   ");
    record.add_dest_extra_install_pkg("pkg-y");
    record.add_dest_extra_install_pkg("pkg-y ");
    EXPECT_EQ(names_of(record.dest_extra_install_pkg), (Names{"pkg-y"}));

    // Once the obsoletes check moves a mapping's destinations, the old ones are free.
    record.src_to_dest_pkg.replace_dest_pkg(0, {"pkg-z"});
    record.add_dest_extra_install_pkg("pkg-x");
    record.add_dest_extra_install_pkg("pkg-z");
    EXPECT_EQ(names_of(record.dest_extra_install_pkg), (Names{"pkg-y", "pkg-x"}));

    // After the sort, later names follow the sorted ones.
    record.dest_extra_install_pkg.assign(Names{"b", "a"});
    record.dest_extra_install_pkg.sort();
    record.add_dest_extra_install_pkg("0");
    record.add_dest_extra_install_pkg("a");
    // assign and sort set the order directly; "0" is appended behind the sorted names rather than
    // sorted in, and the existing "a" is skipped.
    EXPECT_EQ(names_of(record.dest_extra_install_pkg), (Names{"a", "b", "0"}));
}

TEST(AuditVerdictRecordFates, MappingsAndUpgradeLookups) {
    R record;
    record.add_src_to_dest_pkg("a", "x");
    // A mapping keeps repeated destinations, and source names are not stripped, so " a" starts its
    // own entry.
    record.add_src_to_dest_pkg("a", "x");
    record.add_src_to_dest_pkg(" a", "y");
    record.add_src_to_dest_pkg("b", "x");
    record.add_src_to_kzpkgs_pkg("a", "k");
    record.add_src_to_kzpkgs_pkg("c", "k2");
    ASSERT_EQ(record.src_to_dest_pkg.size(), 3u);
    EXPECT_EQ(record.src_to_dest_pkg[0].dest_pkg, (Names{"x", "x"}));
    EXPECT_EQ(record.src_to_dest_pkg[1].src_pkg, " a");
    // sources_of lists the src_to_dest sources in entry order and does not look at kzpkgs
    // mappings.
    EXPECT_EQ(record.src_to_dest_pkg.sources_of("x"), (Names{"a", "b"}));
    EXPECT_TRUE(record.src_to_dest_pkg.sources_of("k").empty());

    EXPECT_TRUE(record.is_upgrade_pkg("a"));
    EXPECT_TRUE(record.is_upgrade_pkg("c"));
    EXPECT_FALSE(record.is_upgrade_pkg("d"));
    // When a source has both kinds of mapping, get_upgrade_pkg returns the src_to_dest list, and
    // it returns a reference to that list rather than a copy.
    EXPECT_EQ(record.get_upgrade_pkg("a"), (Names{"x", "x"}));
    EXPECT_EQ(&record.get_upgrade_pkg("a"), &record.src_to_dest_pkg[0].dest_pkg);
    EXPECT_EQ(record.get_upgrade_pkg("c"), (Names{"k2"}));
    // An unknown source gives an empty list.
    EXPECT_TRUE(record.get_upgrade_pkg("d").empty());

    record.src_to_dest_pkg.replace_dest_pkg(0, {"z"});
    // The reverse lookup follows the replacement.
    EXPECT_EQ(record.src_to_dest_pkg.sources_of("x"), (Names{"b"}));
    EXPECT_EQ(record.src_to_dest_pkg.sources_of("z"), (Names{"a"}));
}

TEST(AuditVerdictRecordFates, ReplacingARepeatedDestinationThatNoOtherEntryLists) {
    R record;
    record.add_src_to_dest_pkg("a", "x");
    record.add_src_to_dest_pkg("a", "x");
    record.add_src_to_dest_pkg("b", "y");
    // Replacing a destination that appeared twice in one entry removes it from has_dest
    // completely.
    record.src_to_dest_pkg.replace_dest_pkg(0, {"z", "z"});
    EXPECT_FALSE(record.src_to_dest_pkg.has_dest("x"));
    EXPECT_EQ(record.src_to_dest_pkg.sources_of("z"), (Names{"a"}));
    record.src_to_dest_pkg.replace_dest_pkg(0, {"y"});
    EXPECT_FALSE(record.src_to_dest_pkg.has_dest("z"));
    // A replacement name shared with another entry lists both sources in entry order.
    EXPECT_EQ(record.src_to_dest_pkg.sources_of("y"), (Names{"a", "b"}));
    EXPECT_EQ(record.get_upgrade_pkg("a"), (Names{"y"}));
}

TEST(AuditVerdictRecordFates, ReasonsAndDownloadRecords) {
    R record;
    // An empty reason is never stored, either for a new package or for one that already has a
    // reason.
    record.add_delete_pkg_reason("new", "");
    EXPECT_FALSE(record.src_delete_pkg_reason.contains("new"));
    record.add_delete_pkg_reason("b", "config pre delete package");
    record.add_delete_pkg_reason("a", "clear environment");
    record.add_delete_pkg_reason("b", "pre delete");
    record.add_delete_pkg_reason("b", "");
    // Reasons keep the order in which packages were first added, and repeated reasons are joined
    // with "; ".
    EXPECT_EQ(runtime::dumps(record.to_json()["src_delete_pkg_reason"]),
              "{\"b\": \"config pre delete package; pre delete\", \"a\": \"clear environment\"}");

    // Called with no arguments, it stores a default entry under the empty name.
    record.add_pkg_info();
    record.add_pkg_info({.pkg_name = "p.rpm", .url = "first"});
    record.add_pkg_info({.pkg_name = "q.rpm"});
    // A second record for p.rpm replaces the whole earlier entry, so url becomes "second" while
    // p.rpm keeps its first key position.
    record.add_pkg_info({.pkg_name = "p.rpm", .url = "second", .size_archive = 7});
    EXPECT_EQ(
        runtime::dumps(record.to_json()["dest_pkg_url"]),
        "{\"\": {\"url\": \"\", \"digest\": \"\", \"size_installed\": 0, \"size_package\": 0, "
        "\"size_archive\": 0}, \"p.rpm\": {\"url\": \"second\", \"digest\": \"\", "
        "\"size_installed\": 0, "
        "\"size_package\": 0, \"size_archive\": 7}, \"q.rpm\": {\"url\": \"\", \"digest\": \"\", "
        "\"size_installed\": 0, \"size_package\": 0, \"size_archive\": 0}}");
}

TEST(AuditVerdictRecordSummary, SummaryTakesBaseInformationAndLeavesTheResult) {
    R record;
    record.summary.result = R::FAILED;
    const double start = runtime::wall_clock_seconds();
    // When base_info has no ip_address key, the ip key fills ip_address; set_summary leaves result
    // unchanged, and R::FAILED prints as "failed".
    record.set_summary(start, {{"ip", "10.0.0.1"}, {"os_name", "centos7.9"}, {"arch", "aarch64"}},
                       "Norvane20.03-LTS-SP1", "job");
    EXPECT_EQ(record.summary.ip_address, "10.0.0.1");
    EXPECT_EQ(record.summary.src_os, "centos7.9");
    EXPECT_EQ(record.summary.arch, "aarch64");
    EXPECT_EQ(record.summary.target_os, "Norvane20.03-LTS-SP1");
    EXPECT_EQ(record.summary.job_id, "job");
    EXPECT_EQ(record.summary.result, "failed");
    EXPECT_GE(record.summary.runtime.get<double>(), 0.0);
    EXPECT_EQ(record.summary.generate_time.size(), 14u);

    // When both keys are present, ip_address wins even if it is empty.
    record.set_summary(
        start, {{"ip", "10.0.0.1"}, {"ip_address", ""}, {"os_name", "a"}, {"arch", "b"}}, "t", "");
    EXPECT_EQ(record.summary.ip_address, "");

    R missing;
    // A missing key throws KeyError, but fields assigned before the failing lookup stay set:
    // target_os here, and src_os in the next call.
    EXPECT_THROW(missing.set_summary(start, {{"os_name", "a"}, {"arch", "b"}}, "t", "j"),
                 runtime::KeyError);
    EXPECT_EQ(missing.summary.target_os, "t");
    EXPECT_THROW(missing.set_summary(start, {{"ip_address", ""}, {"os_name", "a"}}, "t", "j"),
                 runtime::KeyError);
    EXPECT_EQ(missing.summary.src_os, "a");
}

// Each SrcToDest and each record gets its own lists, so filling one leaves another empty.
TEST(AuditVerdictRecordFile, RecordsOwnTheirLists) {
    SrcToDest first;
    SrcToDest second;
    first.dest_pkg.push_back("x");
    EXPECT_TRUE(second.dest_pkg.empty());
    R one;
    R two;
    one.add_src_reserve_pkg("a");
    one.dest_low_version_pkg.emplace_back("pkg-a", "pkg-a-1.0-1.x86_64.rpm");
    EXPECT_TRUE(two.src_reserve_pkg.empty());
    // Low-version pairs are written as two-element JSON arrays.
    EXPECT_EQ(runtime::dumps(one.to_json()["dest_low_version_pkg"]),
              "[[\"pkg-a\", \"pkg-a-1.0-1.x86_64.rpm\"]]");
}

}  // namespace
}  // namespace vorn::audit_verdict_record
