/*
 * Builds the JSON form of the software compatibility report, writing each struct's fields under
 * keys of the same name. DigestRecord nests its package list, its header and four counter blocks.
 * records_json turns any list of records into a JSON list in stored order. Members that are
 * already JSON, such as jdk, java and runtime, are written as they are stored.
 */
#include "vorn/migration_audit/datastruct/digest_record.hpp"

namespace vorn::digest_record {
namespace {

// This works for any record type with a const to_json. An empty vector gives [] and never null, so
// each list key always holds a list.
template <typename Record>
Json records_json(const std::vector<Record>& records) {
    Json list = Json::array();
    for (const Record& record : records) list.push_back(record.to_json());
    return list;
}

}  // namespace

Json PkgScanResult::to_json() const {
    // Json(sub_dep) wraps the vector of dependency maps as a JSON list. The "C/C++" lists inside
    // the maps appear as add_package_data left them, without external-interface rows.
    return Json{{"sub_dep", Json(sub_dep)},
                {"target_package_name", target_package_name},
                {"conclusion_level", conclusion_level},
                {"conclusion", conclusion},
                {"package_name", package_name}};
}

Json Suggestion::to_json() const {
    return Json{{"rebuild", rebuild}, {"use_kz", use_kz}, {"missing", missing}};
}

Json SoftwareDigestRecord::to_json() const {
    // jdk and java are already JSON lists and default to []. suggestion becomes a nested map of
    // three text lists.
    return Json{{"src_pkg", src_pkg},
                {"target_pkg", target_pkg},
                {"dep_package", records_json(dep_package)},
                {"unrecognized", records_json(unrecognized)},
                {"suggestion", suggestion.to_json()},
                {"jdk", jdk},
                {"java", java}};
}

Json Summary::to_json() const {
    // runtime is held as JSON, so it is written as a number: 0 by default, or the elapsed seconds
    // once the header has been generated.
    return Json{{"software", software},
                {"src_os", src_os},
                {"target_os", target_os},
                {"arch", arch},
                {"assessment_item", assessment_item},
                {"runtime", runtime},
                {"generate_time", generate_time}};
}

Json CountInfo::to_json() const {
    return Json{{"dependent_count", dependent_count},
                {"package_pend_count", package_pend_count},
                {"external_interfaces_count", external_interfaces_count},
                {"interface_pend_count", interface_pend_count},
                {"interface_compatibility_percent", interface_compatibility_percent},
                {"dependent_compatibility_percent", dependent_compatibility_percent}};
}

Json CCountInfo::to_json() const {
    return Json{{"compatibility", compatibility},
                {"external_interfaces_count", external_interfaces_count},
                {"interface_change_count", interface_change_count},
                {"interface_defect_count", interface_defect_count}};
}

Json JavaCountInfo::to_json() const {
    return Json{{"compatibility", compatibility},
                {"external_interfaces_count", external_interfaces_count},
                {"interface_defect_count", interface_defect_count}};
}

Json JdkCountInfo::to_json() const {
    return Json{{"compatibility", compatibility},
                {"jdk_interfaces_count", jdk_interfaces_count},
                {"interfaces_change_count", interfaces_change_count},
                {"interfaces_defect_count", interfaces_defect_count}};
}

Json DigestRecord::to_json() const {
    // All four counter blocks are written even when nothing set them. An untouched jdk_count_info,
    // for example, appears as "100%" with three zero counts.
    return Json{{"package", records_json(package)},
                {"summary", summary.to_json()},
                {"count_info", count_info.to_json()},
                {"c_count_info", c_count_info.to_json()},
                {"java_count_info", java_count_info.to_json()},
                {"jdk_count_info", jdk_count_info.to_json()}};
}

}  // namespace vorn::digest_record
