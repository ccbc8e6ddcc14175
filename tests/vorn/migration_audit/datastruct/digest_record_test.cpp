/*
 * Checks how a software report turns package scan rows into counts, percentages and a header.
 * Helpers build dependency maps, scan rows and whole packages with a chosen number of pending
 * rows. add_package_data then fills the counts, rewrites the package it stores and stamps the
 * summary from the run-wide shared attributes. ConfiguredRun sets those attributes for one test
 * and clears them afterwards. The tests cover defaults, half-to-even rounding of the dependent
 * percentage, counting of C/C++ interface rows by name, the header, and a byte-for-byte comparison
 * with a saved report.
 */
#include "vorn/migration_audit/datastruct/digest_record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/clock.hpp"

namespace vorn::digest_record {
namespace {

// Configures the run-wide attributes for one test and puts back the unconfigured ones.
struct ConfiguredRun {
    // Writes straight into the shared instance, so a test that never creates this object sees the
    // empty strings the summary test expects.
    ConfiguredRun() {
        shared_trait::shared_trait.src_os_name = "centos7.9";
        shared_trait::shared_trait.target_os_name = "Norvane22.03-LTS";
        shared_trait::shared_trait.os_arch = "x86_64";
    }
    // Clearing on destruction keeps later tests in the same process from inheriting the configured
    // names.
    ~ConfiguredRun() {
        shared_trait::shared_trait.src_os_name.clear();
        shared_trait::shared_trait.target_os_name.clear();
        shared_trait::shared_trait.os_arch.clear();
    }
};

// A dependency report map as the analysed-dependency record builds it.
Json dependency(const std::string& name, Json c_cpp,
                const std::string& conclusion = "check needed") {
    // The C/C++ list holds rows whose first item is a kind such as changed, removed, added or
    // elf_external_interface, followed by names; for external interfaces those names are the
    // interfaces themselves.
    return Json{{"name", name},
                {"type", "elf"},
                {"from", "app"},
                {"C/C++", std::move(c_cpp)},
                {"conclusion", conclusion}};
}

PkgScanResult row(const std::string& source, const std::string& target,
                  const std::string& conclusion, std::vector<Json> sub_dep = {}) {
    PkgScanResult result;
    result.sub_dep = std::move(sub_dep);
    result.package_name = source;
    result.target_package_name = target;
    result.conclusion = conclusion;
    // Missing maps to 1, check needed to 2 and every other conclusion to 4.
    result.conclusion_level = conclusion == "missing" ? 1 : conclusion == "check needed" ? 2 : 4;
    return result;
}

// Unlike row, this leaves conclusion_level at its default of 999. The cases below show that each
// such row counts once as a dependent and once as pending.
PkgScanResult unrecognized_row(std::vector<Json> sub_dep = {}) {
    PkgScanResult result;
    result.sub_dep = std::move(sub_dep);
    result.package_name = "other";
    result.target_package_name = "other";
    result.conclusion = "check needed";
    return result;
}

// A package with `rows` dependency rows of which `pending` need attention.
SoftwareDigestRecord package_with(int rows, int pending, bool unrecognized = false) {
    SoftwareDigestRecord package;
    package.src_pkg = "app-1.0-1.el7.x86_64";
    // Rows below pending alternate between check needed (even i) and missing (odd i), and the rest
    // are version changed. With 3 rows and 2 pending the rows are check needed, missing and
    // version changed.
    for (int i = 0; i < rows; ++i) {
        package.dep_package.push_back(
            row("lib" + std::to_string(i), "lib" + std::to_string(i) + ".rpm",
                i < pending ? (i % 2 ? "missing" : "check needed") : "version changed"));
    }
    // An unrecognized row adds one to both the dependent and the pending count, as the cases with
    // rows 0 and 7 show.
    if (unrecognized) package.unrecognized.push_back(unrecognized_row());
    return package;
}

TEST(DigestRecordReport, NewReportHoldsItsDefaultsInOrder) {
    // The exact string fixes the key order of every block as well as the defaults; jdk_count_info
    // alone starts at 100% while the other compatibility fields start empty.
    EXPECT_EQ(
        runtime::dumps(DigestRecord().to_json()),
        "{\"package\": [], \"summary\": {\"software\": \"\", \"src_os\": \"\", \"target_os\": "
        "\"\", "
        "\"arch\": \"\", \"assessment_item\": \"\", \"runtime\": 0, \"generate_time\": \"\"}, "
        "\"count_info\": {\"dependent_count\": 0, \"package_pend_count\": 0, "
        "\"external_interfaces_count\": 0, \"interface_pend_count\": 0, "
        "\"interface_compatibility_percent\": \"\", \"dependent_compatibility_percent\": \"\"}, "
        "\"c_count_info\": {\"compatibility\": \"\", \"external_interfaces_count\": 0, "
        "\"interface_change_count\": 0, \"interface_defect_count\": 0}, "
        "\"java_count_info\": {\"compatibility\": \"\", \"external_interfaces_count\": 0, "
        "\"interface_defect_count\": 0}, \"jdk_count_info\": {\"compatibility\": \"100%\", "
        "\"jdk_interfaces_count\": 0, \"interfaces_change_count\": 0, \"interfaces_defect_count\": "
        "0}}");
    EXPECT_EQ(
        runtime::dumps(SoftwareDigestRecord().to_json()),
        "{\"src_pkg\": \"\", \"target_pkg\": \"\", \"dep_package\": [], \"unrecognized\": [], "
        "\"suggestion\": {\"rebuild\": [], \"use_kz\": [], \"missing\": []}, \"jdk\": [], "
        "\"java\": []}");
    // A row keeps 999 when nothing sets its level, which unrecognized_row relies on.
    EXPECT_EQ(PkgScanResult().conclusion_level, 999);
}

TEST(DigestRecordCounts, DependentPercentagesRoundHalfToEven) {
    struct Case {
        int rows;
        int pending;
        bool unrecognized;
        std::int64_t dependent_count;
        std::int64_t pend_count;
        std::string percent;
    };
    // The percentage is the share of rows not pending. For example, 8 rows with 3 pending is 5/8 =
    // 62.5%, rounded to the even 62; 7/8 = 87.5% rounds to 88; 199/200 = 99.5% rounds to 100; and
    // 2/3 = 66.67% rounds to 67. No rows gives 100%.
    const std::vector<Case> cases = {
        {0, 0, false, 0, 0, "100%"},     {8, 3, false, 8, 3, "62%"},
        {8, 1, false, 8, 1, "88%"},      {3, 1, false, 3, 1, "67%"},
        {200, 1, false, 200, 1, "100%"}, {200, 3, false, 200, 3, "98%"},
        {40, 1, false, 40, 1, "98%"},    {0, 0, true, 1, 1, "0%"},
        {4, 4, false, 4, 4, "0%"},       {5, 0, false, 5, 0, "100%"},
        {7, 2, true, 8, 3, "62%"},
    };
    for (const Case& c : cases) {
        // A new report for each case keeps counts from piling up across cases.
        DigestRecord report;
        report.add_package_data(package_with(c.rows, c.pending, c.unrecognized), "app",
                                runtime::wall_clock_seconds());
        const std::string label =
            std::to_string(c.rows) + " rows, " + std::to_string(c.pending) + " pending";
        EXPECT_EQ(report.count_info.dependent_count, c.dependent_count) << label;
        EXPECT_EQ(report.count_info.package_pend_count, c.pend_count) << label;
        EXPECT_EQ(report.count_info.dependent_compatibility_percent, c.percent) << label;
        // No case has interface rows, so both interface figures stay at 100%.
        EXPECT_EQ(report.count_info.interface_compatibility_percent, "100%") << label;
        EXPECT_EQ(report.c_count_info.compatibility, "100%") << label;
        EXPECT_EQ(report.is_software_uncompatible(), c.pend_count != 0) << label;
        EXPECT_FALSE(report.is_abi_diff()) << label;
    }
}

TEST(DigestRecordCounts, InterfaceRowsCountOncePerNameAndLoseTheirExternalRows) {
    // Names are counted once each across all packages and libraries: ext_a appears twice but
    // counts once, and memcpy changed in two libraries counts once as a change. The removed memcpy
    // also counts once as a defect. The added fma row counts toward no total.
    SoftwareDigestRecord package;
    package.dep_package.push_back(
        row("glibc", "glibc.rpm", "check needed",
            {dependency("libc.so.6", {{"changed", "libc.so.6", "memcpy"},
                                      {"elf_external_interface", "ext_a", "ext_b"}}),
             dependency("libm.so.6", {{"changed", "libm.so.6", "memcpy"},
                                      {"removed", "libm.so.6", "memcpy"},
                                      {"added", "libm.so.6", "fma"}})}));
    package.dep_package.push_back(row(
        "zlib", "zlib.rpm", "version changed",
        {dependency("libz.so.1", {{"elf_external_interface", "ext_a", "ext_c"}}, "version changed"),
         Json{{"name", "libq.so"}, {"type", "elf"}}}));
    package.unrecognized.push_back(unrecognized_row({dependency(
        "libx.so", {{"removed", "libx.so", "x_open"}, {"elf_external_interface", "ext_d"}})}));

    DigestRecord report;
    report.add_package_data(package, "app", runtime::wall_clock_seconds());

    EXPECT_EQ(report.c_count_info.external_interfaces_count, 4);  // ext_a, ext_b, ext_c, ext_d
    EXPECT_EQ(report.c_count_info.interface_change_count, 1);     // memcpy
    EXPECT_EQ(report.c_count_info.interface_defect_count, 2);     // memcpy, x_open
    // When differences exist, the compatibility fields read "0" with no percent sign.
    EXPECT_EQ(report.c_count_info.compatibility, "0");
    EXPECT_EQ(report.count_info.external_interfaces_count, 4);
    // Here this equals the one changed name plus the two defect names.
    EXPECT_EQ(report.count_info.interface_pend_count, 3);
    EXPECT_EQ(report.count_info.interface_compatibility_percent, "0");
    // The two scanned rows plus the unrecognized row make 3 dependents. The check needed glibc row
    // and the unrecognized row are pending, so 1/3 = 33.3% gives 33%.
    EXPECT_EQ(report.count_info.dependent_count, 3);
    EXPECT_EQ(report.count_info.package_pend_count, 2);
    EXPECT_EQ(report.count_info.dependent_compatibility_percent, "33%");
    EXPECT_TRUE(report.is_abi_diff());
    EXPECT_TRUE(report.is_software_uncompatible());

    // The report's package keeps only the difference rows (other kinds stay), and a map
    // without the key gains an empty list.
    const SoftwareDigestRecord& kept = report.package.at(0);
    EXPECT_EQ(kept.dep_package[0].sub_dep[0]["C/C++"].dump(),
              R"([["changed","libc.so.6","memcpy"]])");
    // The libm list keeps all three rows, so added rows survive in the stored copy even though no
    // total counts them.
    EXPECT_EQ(kept.dep_package[0].sub_dep[1]["C/C++"].size(), 3u);
    EXPECT_EQ(kept.dep_package[1].sub_dep[0]["C/C++"].dump(), "[]");
    // The map that had no C/C++ key now carries an empty one, placed after its existing keys.
    EXPECT_EQ(kept.dep_package[1].sub_dep[1].dump(),
              R"({"name":"libq.so","type":"elf","C/C++":[]})");
    EXPECT_EQ(kept.unrecognized[0].sub_dep[0]["C/C++"].dump(),
              R"([["removed","libx.so","x_open"]])");

    // A second count over the rewritten package finds no external interfaces.
    SoftwareDigestRecord again = kept;
    // Element 0 of the returned tuple is the external interface count. It is zero because the
    // stored copy no longer holds external rows, so recounting it adds nothing.
    EXPECT_EQ(std::get<0>(report._get_c_interfaces_counts(again)), 0);
}

TEST(DigestRecordCounts, ExternalInterfacesAloneChangeNoVerdict) {
    // External interface rows raise only the external counts; with no change or defect rows, the
    // interface percentage stays 100% and is_abi_diff stays false.
    SoftwareDigestRecord package;
    package.dep_package.push_back(
        row("zlib", "zlib.rpm", "version changed",
            {dependency("libz.so.1", {{"elf_external_interface", "deflate", "inflate"}},
                        "version changed")}));
    DigestRecord report;
    report.add_package_data(package, "app", runtime::wall_clock_seconds());
    EXPECT_EQ(report.c_count_info.external_interfaces_count, 2);
    EXPECT_EQ(report.count_info.external_interfaces_count, 2);
    EXPECT_EQ(report.count_info.interface_compatibility_percent, "100%");
    EXPECT_EQ(report.count_info.dependent_compatibility_percent, "100%");
    EXPECT_FALSE(report.is_software_uncompatible());
    EXPECT_FALSE(report.is_abi_diff());
}

TEST(DigestRecordSummary, HeaderTakesTheRunWideAttributes) {
    DigestRecord report;
    // Moving the start back by 1.23456 s makes the runtime at least 1.234 once rounded to
    // milliseconds, and the upper bound leaves room for a slow run.
    const double start = runtime::wall_clock_seconds() - 1.23456;
    report.add_package_data(SoftwareDigestRecord(), "/opt/app", start);
    EXPECT_EQ(report.summary.software, "/opt/app");
    // No ConfiguredRun exists yet, so the OS and arch fields copy the still-empty shared
    // attributes.
    EXPECT_EQ(report.summary.src_os, "");
    EXPECT_EQ(report.summary.target_os, "");
    EXPECT_EQ(report.summary.arch, "");
    EXPECT_EQ(report.summary.assessment_item, "direct dependence, function interface");
    const double runtime_seconds = report.summary.runtime.get<double>();
    EXPECT_GE(runtime_seconds, 1.234);
    EXPECT_LT(runtime_seconds, 30.0);
    // Equality after scaling by 1000 shows that runtime is kept to three decimals.
    EXPECT_DOUBLE_EQ(runtime_seconds * 1000, std::round(runtime_seconds * 1000));
    // generate_time is fourteen digits with no separators.
    EXPECT_TRUE(std::regex_match(report.summary.generate_time, std::regex("[0-9]{14}")));

    // _generate_summary_data reads the shared attributes when it is called, so setting them here
    // is enough.
    const ConfiguredRun configured;
    const Summary header =
        DigestRecord::_generate_summary_data("app", runtime::wall_clock_seconds());
    EXPECT_EQ(header.src_os, "centos7.9");
    EXPECT_EQ(header.target_os, "Norvane22.03-LTS");
    EXPECT_EQ(header.arch, "x86_64");
}

// One report as the compatibility check writes it.
TEST(DigestRecordReport, GoldenSoftwareReport) {
    // The configured names appear in the saved summary, so the reference file depends on these
    // values.
    const ConfiguredRun configured;

    SoftwareDigestRecord package;
    package.src_pkg = "app-1.0-1.el7.x86_64";
    package.target_pkg = "app-1.2-1.nv2203.x86_64.rpm";
    package.dep_package.push_back(
        row("glibc-2.17-317.el7.x86_64", "glibc-2.34-70.nv2203.x86_64.rpm", "check needed",
            {dependency("libc.so.6", {{"elf_external_interface", "memcpy"},
                                      {"changed", "libc.so.6", "gets", "removed in 2.34"}})}));
    package.dep_package.push_back(row("zlib-1.2.7-18.el7.x86_64",
                                      "zlib-1.2.11-21.nv2203.x86_64.rpm", "version changed",
                                      {dependency("libz.so.1", Json::array(), "version changed")}));
    package.dep_package.push_back(row("libfoo-1.0-1.el7.x86_64", "", "missing",
                                      {dependency("libfoo.so.1", Json::array(), "missing")}));
    package.unrecognized.push_back(unrecognized_row({dependency("libbar.so", Json::array())}));
    package.suggestion.rebuild = {"app-1.0-1.el7.x86_64"};
    package.suggestion.use_kz = {"glibc-2.34-70.nv2203.x86_64.rpm",
                                 "zlib-1.2.11-21.nv2203.x86_64.rpm"};
    package.suggestion.missing = {"libfoo-1.0-1.el7.x86_64"};

    DigestRecord report;
    report.add_package_data(std::move(package), "app-1.0-1.el7.x86_64",
                            runtime::wall_clock_seconds());
    EXPECT_TRUE(report.is_software_uncompatible());
    // Runtime and generation time come from the clock, so they are overwritten before saving to
    // make the file reproducible.
    report.summary.runtime = 0.042;
    report.summary.generate_time = "20261213141502";

    testkit::TempDir dir;
    const auto path = dir / "app-1.0-1.el7.x86_64.json";
    utils::save_data_to_json_file(path.string(), report.to_json());
    // The test compares whole file text, so a change in key order, indentation or number format
    // fails it just as a changed value would.
    EXPECT_EQ(
        testkit::read_file(path),
        testkit::read_file(testkit::source_dir() / "tests/vorn/migration_audit/datastruct/golden" /
                           "app-1.0-1.el7.x86_64.json"));
}

}  // namespace
}  // namespace vorn::digest_record
