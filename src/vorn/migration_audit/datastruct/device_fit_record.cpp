/*
 * Turns the hardware compatibility record into JSON maps whose keys match the field names.
 * DevFitRecord nests the summary, the count block and one map per table row. An unset summary or
 * count block is written as null, and rows keep their stored order.
 */
#include "vorn/migration_audit/datastruct/device_fit_record.hpp"

namespace vorn::device_fit_record {

using runtime::Json;

Json Summary::to_json() const {
    return Json{{"system_info", system_info},
                {"bios_info", bios_info},
                {"cpu_info", cpu_info},
                {"generate_time", generate_time},
                {"is_virtual_machine", is_virtual_machine}};
}

Json CountInfo::to_json() const {
    return Json{
        {"all_cards_count", all_cards_count},   {"compatible_cards_count", compatible_cards_count},
        {"cards_proportion", cards_proportion}, {"total_proportion", total_proportion},
        {"level_zero_num", level_zero_num},     {"level_one_num", level_one_num},
        {"level_two_num", level_two_num},       {"level_three_num", level_three_num}};
}

Json CompatTable::to_json() const {
    return Json{
        {"vendor_id", vendor_id}, {"device_id", device_id},   {"sv_id", sv_id},
        {"ss_id", ss_id},         {"chip_model", chip_model}, {"is_compatible", is_compatible},
        {"level", level}};
}

Json DevFitRecord::to_json() const {
    Json rows = Json::array();
    for (const auto& row : table) rows.push_back(row.to_json());
    // The "summary" and "count_info" keys are always present, so a reader sees null rather than a
    // missing key while the check has not set them.
    return Json{{"summary", summary ? summary->to_json() : Json(nullptr)},
                {"count_info", count_info ? count_info->to_json() : Json(nullptr)},
                {"table", std::move(rows)}};
}

}  // namespace vorn::device_fit_record
