#pragma once
// The result of the hardware compatibility check, written as hw_compat-<uuid>.json: a
// summary of the machine, the card counts and one table row per PCI card.
#include <optional>
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::device_fit_record {

// BIOS and system identity read from the DMI listing; never written to a file.
struct BiosAndSystem {
    std::string bios_vendor;
    std::string bios_version;
    std::string manufacturer;
    std::string product_name;
};

struct Summary {
    // Insertion-ordered maps of text: "manufacturer", "product_name" / "vendor",
    // "version" / "architecture", "model_name".
    runtime::Json system_info = runtime::Json::object();
    runtime::Json bios_info = runtime::Json::object();
    runtime::Json cpu_info = runtime::Json::object();
    std::string generate_time;  // local time, "%Y%m%d%H%M%S"
    bool is_virtual_machine = true;

    runtime::Json to_json() const;
};

struct CountInfo {
    // Decimal texts and whole percentages followed by "%".
    std::string all_cards_count;
    std::string compatible_cards_count;
    std::string cards_proportion;
    std::string total_proportion;
    int level_zero_num = 0;
    int level_one_num = 0;
    int level_two_num = 0;
    int level_three_num = 0;

    runtime::Json to_json() const;
};

struct CompatTable {
    std::string vendor_id;
    std::string device_id;
    std::string sv_id;
    std::string ss_id;
    // The matching card-list entry's value as the list holds it (the list is installed
    // data, not checked here); "" when no entry matched.
    runtime::Json chip_model = "";
    std::string is_compatible;
    int level = 0;

    runtime::Json to_json() const;
};

struct DevFitRecord {
    std::optional<Summary> summary;       // null until the check sets it
    std::optional<CountInfo> count_info;  // null until the check sets it
    std::vector<CompatTable> table;

    runtime::Json to_json() const;
};

}  // namespace vorn::device_fit_record
