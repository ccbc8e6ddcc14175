/*
 * Checks the JSON shapes of a device compatibility record and of its three parts, both fresh and
 * filled in. An unset summary or count block dumps as null, card counts and proportions stay text,
 * and levels stay integers.
 */
#include "vorn/migration_audit/datastruct/device_fit_record.hpp"

#include <gtest/gtest.h>

namespace vorn::device_fit_record {
namespace {

TEST(DeviceFitRecord, FreshRecordsShowTheirDefaults) {
    // summary and count_info are optional, so a new record dumps them as null rather than as empty
    // objects.
    EXPECT_EQ(DevFitRecord().to_json().dump(), R"({"summary":null,"count_info":null,"table":[]})");
    // A fresh summary already reports is_virtual_machine as true, while its text fields start
    // empty.
    EXPECT_EQ(
        Summary().to_json().dump(),
        R"({"system_info":{},"bios_info":{},"cpu_info":{},"generate_time":"","is_virtual_machine":true})");
    EXPECT_EQ(
        CountInfo().to_json().dump(),
        R"({"all_cards_count":"","compatible_cards_count":"","cards_proportion":"","total_proportion":"",)"
        R"("level_zero_num":0,"level_one_num":0,"level_two_num":0,"level_three_num":0})");
    EXPECT_EQ(
        CompatTable().to_json().dump(),
        R"({"vendor_id":"","device_id":"","sv_id":"","ss_id":"","chip_model":"","is_compatible":"","level":0})");
}

TEST(DeviceFitRecord, FilledRecordKeepsCountsAsTextAndLevelsAsNumbers) {
    DevFitRecord record;
    record.summary = Summary{};
    record.summary->system_info["manufacturer"] = "Dell Inc.";
    record.summary->system_info["product_name"] = "PowerEdge R230";
    // The designated initializer sets only the text fields, so the four level counters keep their
    // zero default, and that default still dumps as an integer.
    record.count_info = CountInfo{.all_cards_count = "0",
                                  .compatible_cards_count = "0",
                                  .cards_proportion = "100%",
                                  .total_proportion = "100%"};
    // Fields left out of the initializer stay empty text, and level 3 goes out as a number.
    record.table.push_back(
        {.vendor_id = "8086", .device_id = "1521", .is_compatible = "待确认", .level = 3});
    const auto json = record.to_json();
    EXPECT_EQ(json["summary"]["system_info"].dump(),
              R"({"manufacturer":"Dell Inc.","product_name":"PowerEdge R230"})");
    EXPECT_TRUE(json["count_info"]["all_cards_count"].is_string());
    EXPECT_EQ(json["count_info"]["all_cards_count"], "0");
    EXPECT_TRUE(json["count_info"]["level_three_num"].is_number_integer());
    EXPECT_EQ(json["table"][0]["level"], 3);
    EXPECT_EQ(json["table"][0]["is_compatible"], "待确认");
}

}  // namespace
}  // namespace vorn::device_fit_record
