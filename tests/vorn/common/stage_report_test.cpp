/*
 * Tests the report helpers: add_digest_facts appends title, summary and result entries to a
 * NormalReport's shared list, record_info rewrites the whole report file from that list, and
 * cal_time_and_log logs the time elapsed since a start timestamp. record_info takes a report by
 * reference, by pointer or as null. A write either replaces the file with an owner-only one or
 * throws and leaves the old file in place.
 */
#include "vorn/common/actor/stage_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "testkit/testkit.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using digest_facts::NormalReport;
using logger::Level;
using testing::ElementsAre;
using testing::IsEmpty;

// Masks off the file type bits so only permission bits are compared.
fs::perms mode_of(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

TEST(RecordInfo, RewritesTheWholeReportEachTime) {
    ASSERT_TRUE(testkit::in_sandbox());
    // With nullptr as the list, add_digest_facts below still works; contrast the list reset in
    // AppendsToTheCallersOwnList, which makes it throw.
    NormalReport report(nullptr, COMMON_PRE_REPORT);
    add_digest_facts("Disk", "enough space", "pass", report);
    record_info(report);
    record_info(report);  // nothing new: each block once
    EXPECT_EQ(testkit::read_file(COMMON_PRE_REPORT),
              "Title: Disk\nSummary: enough space\nResult: pass\n\n");

    // A null summary is written as "None" and the integer result as "3".
    add_digest_facts("Packages", nullptr, 3, report);
    record_info(&report);
    EXPECT_EQ(testkit::read_file(COMMON_PRE_REPORT),
              "Title: Disk\nSummary: enough space\nResult: pass\n\n"
              "Title: Packages\nSummary: None\nResult: 3\n\n");
    // New entries get level 0.
    EXPECT_EQ(report.reports->back().level, 0);
}

TEST(RecordInfo, ReplacesAWiderFileWithAPrivateOne) {
    testkit::TempDir dir;
    const auto path = dir / "vorn-upgrade.txt";
    testkit::write_file(path, "stale report\n");
    // Mode 0777 on the old file must not carry over: the result is 0600 even under umask 022.
    fs::permissions(path, fs::perms::all);
    const mode_t old_mask = ::umask(022);
    record_info(NormalReport(nullptr, path.string()));
    ::umask(old_mask);
    EXPECT_EQ(testkit::read_file(path), "");  // an empty report empties the file
    EXPECT_EQ(mode_of(path), fs::perms::owner_read | fs::perms::owner_write);
    // Only the report is left in the folder, so no temporary file remains after the replacement.
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(dir.path()), {}), ElementsAre(path));
}

TEST(RecordInfo, AFailedWriteKeepsThePreviousReport) {
    testkit::TempDir dir;
    // A directory at the path cannot be replaced by the report file.
    fs::create_directory(dir / "report");
    testkit::write_file(dir / "report" / "inside", "x");
    NormalReport report(nullptr, (dir / "report").string());
    add_digest_facts("t", "s", "r", report);
    // Because the folder cannot be replaced, record_info throws OSError and leaves the folder, its
    // content and no stray file behind.
    EXPECT_THROW(record_info(report), runtime::OSError);
    EXPECT_TRUE(fs::exists(dir / "report" / "inside"));
    EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(dir.path()), {}),
                ElementsAre(dir / "report"));

    NormalReport nowhere(nullptr, (dir / "missing" / "report").string());
    // A missing parent folder gives FileNotFoundError.
    EXPECT_THROW(record_info(nowhere), runtime::FileNotFoundError);
}

TEST(RecordInfo, WithoutAFileNameWritesNothing) {
    testkit::LogCapture logs;
    // A null pointer, a default report and an empty file name each log one warning and write
    // nothing.
    record_info(nullptr);
    record_info(NormalReport());
    record_info(NormalReport(nullptr, ""));
    EXPECT_THAT(
        logs.at(Level::WARNING),
        ElementsAre("report file not exist", "report file not exist", "report file not exist"));
}

TEST(AddDigestFacts, AppendsToTheCallersOwnList) {
    auto shared = std::make_shared<digest_facts::ReportList>();
    // The report shares the caller's list, so the entry shows up in shared; after the reset,
    // adding throws TypeError.
    NormalReport report(shared);
    add_digest_facts("a", "b", "c", report);
    ASSERT_EQ(shared->size(), 1u);
    EXPECT_EQ(shared->front().title, "a");
    report.reports.reset();
    EXPECT_THROW(add_digest_facts("a", "b", "c", report), runtime::TypeError);
}

// Returns the epoch time, in seconds, that lay the given number of seconds before now, for use as
// a start timestamp.
double seconds_ago(double seconds) {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - seconds;
}

TEST(CalTimeAndLog, CutsToWholeMinutesAndSeconds) {
    testkit::LogCapture logs;
    // The expected texts match cutting the elapsed time to whole seconds, dividing with truncation
    // for minutes and taking a non-negative remainder for seconds: 3725 gives 62 and 5, and -61
    // gives -1 and 59.
    cal_time_and_log(seconds_ago(59.9), "backup");
    cal_time_and_log(seconds_ago(3725.2), "upgrade");
    cal_time_and_log(seconds_ago(-61.5), "skewed");
    EXPECT_THAT(logs.at(Level::INFO), ElementsAre("backup process takes 0 minutes 59 seconds.",
                                                  "upgrade process takes 62 minutes 5 seconds.",
                                                  "skewed process takes -1 minutes 59 seconds."));
}

}  // namespace
}  // namespace vorn::actor
