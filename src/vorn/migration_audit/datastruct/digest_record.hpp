#pragma once
// The compatibility report of one business software: the analysed package with its
// dependency rows and suggestion, the report header, the interface and dependency
// counters with their percentages, and the verdicts those counters give.
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::digest_record {

using Json = runtime::Json;

// One dependency row: the report maps of the dependencies that one pair of source and
// destination package gathers.
struct PkgScanResult {
    // Maps with "name", "type", "from", "C/C++" (a list of interface rows), "conclusion".
    std::vector<Json> sub_dep;
    std::string target_package_name;
    // 999: no level taken over yet; every real level is lower.
    int conclusion_level = 999;
    std::string conclusion;
    std::string package_name;

    Json to_json() const;
};

struct Suggestion {
    std::vector<std::string> rebuild;
    std::vector<std::string> use_kz;
    std::vector<std::string> missing;

    Json to_json() const;
};

struct SoftwareDigestRecord {
    std::string src_pkg;
    std::string target_pkg;
    std::vector<PkgScanResult> dep_package;
    std::vector<PkgScanResult> unrecognized;
    Suggestion suggestion;
    Json jdk = Json::array();
    Json java = Json::array();

    Json to_json() const;
};

struct Summary {
    std::string software;
    std::string src_os;
    std::string target_os;
    std::string arch;
    std::string assessment_item;
    Json runtime = 0;
    std::string generate_time;

    Json to_json() const;
};

struct CountInfo {
    std::int64_t dependent_count = 0;
    std::int64_t package_pend_count = 0;
    std::int64_t external_interfaces_count = 0;
    std::int64_t interface_pend_count = 0;
    std::string interface_compatibility_percent;
    std::string dependent_compatibility_percent;

    Json to_json() const;
};

struct CCountInfo {
    std::string compatibility;
    std::int64_t external_interfaces_count = 0;
    std::int64_t interface_change_count = 0;
    std::int64_t interface_defect_count = 0;

    Json to_json() const;
};

struct JavaCountInfo {
    std::string compatibility;
    std::int64_t external_interfaces_count = 0;
    std::int64_t interface_defect_count = 0;

    Json to_json() const;
};

struct JdkCountInfo {
    std::string compatibility = "100%";
    std::int64_t jdk_interfaces_count = 0;
    std::int64_t interfaces_change_count = 0;
    std::int64_t interfaces_defect_count = 0;

    Json to_json() const;
};

class DigestRecord {
  public:
    using NameSet = std::set<std::string>;

    // Splits "C/C++" rows into the names of the "elf_external_interface" rows and the
    // other rows, in order.
    static std::pair<NameSet, Json> _process_c_cpp_external_interface(const Json& c_cpp_interfaces);
    static std::string _get_c_interface_compatibility_percent(const CCountInfo& count_info);
    static std::string _get_interface_compatibility_percent(const CountInfo& count_info);
    // The names of the "changed" rows and of the "removed" rows.
    static std::pair<NameSet, NameSet> _get_c_interface_change_and_defect_count(
        const Json& c_cpp_interfaces);
    static std::int64_t _get_dependent_count(const SoftwareDigestRecord& package_data);
    static std::int64_t _get_package_pend_count(const SoftwareDigestRecord& package_data);
    static std::string _get_dependent_compatibility_percent(const CountInfo& count_info);
    static Summary _generate_summary_data(const std::string& software_name, double start_time);

    // Whether the software has an interface change or removal (C, C++ or JDK).
    bool is_abi_diff() const;
    // Whether the software needs attention: a pending row or an interface difference.
    bool is_software_uncompatible() const;
    // Appends the package and derives the counters and the header from it. The report
    // keeps the package, whose "C/C++" lists lose their external-interface rows here;
    // start_time is a runtime::wall_clock_seconds reading.
    void add_package_data(SoftwareDigestRecord package_data, const std::string& software_name,
                          double start_time);

    CCountInfo _generate_c_count_info_data(SoftwareDigestRecord& package_data);
    // (external, changed, removed) interface counts; rewrites the "C/C++" lists.
    std::tuple<std::int64_t, std::int64_t, std::int64_t> _get_c_interfaces_counts(
        SoftwareDigestRecord& package_data);
    CountInfo _generate_count_info_data() const;
    std::int64_t _get_external_interfaces_count() const;
    std::int64_t _get_interface_pend_count() const;

    Json to_json() const;

    std::vector<SoftwareDigestRecord> package;
    Summary summary;
    CountInfo count_info;
    CCountInfo c_count_info;
    JavaCountInfo java_count_info;
    JdkCountInfo jdk_count_info;
};

}  // namespace vorn::digest_record
