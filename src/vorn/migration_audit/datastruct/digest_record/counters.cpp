// The report's counters, percentages, header and verdicts.
#include <cmath>

#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/datastruct/digest_record.hpp"
#include "vorn/runtime/clock.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::digest_record {
namespace {

// A "C/C++" row whose first element is this text lists external interfaces. All of its later
// elements are interface names.
const std::string kExternalInterface = "elf_external_interface";
const std::string kAssessmentItem = "direct dependence, function interface";

// Interface names are texts; anything else is named by its JSON text.
std::string name_text(const Json& value) {
    // A non-text name is pooled under its JSON text, so the number 5 is counted under "5".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A row is a list whose first element is its kind text. Non-lists, empty lists and lists that
// start with a non-text never match any kind.
bool is_row_of_kind(const Json& row, const std::string& kind) {
    return row.is_array() && !row.empty() && row.front().is_string() &&
           row.front().get_ref<const std::string&>() == kind;
}

// Only these two exact conclusion texts count as pending. Any other text, including an empty one,
// does not.
bool is_pending(const PkgScanResult& row) {
    return row.conclusion == "check needed" || row.conclusion == "missing";
}

}  // namespace

// Each external row adds all of its names to one set, so a name listed twice is counted once.
// Every other row, including non-list rows, is kept in its original order.
std::pair<DigestRecord::NameSet, Json> DigestRecord::_process_c_cpp_external_interface(
    const Json& c_cpp_interfaces) {
    NameSet external;
    Json others = Json::array();
    for (const Json& row : c_cpp_interfaces) {
        if (is_row_of_kind(row, kExternalInterface)) {
            for (auto it = std::next(row.begin()); it != row.end(); ++it)
                external.insert(name_text(*it));
        } else {
            others.push_back(row);
        }
    }
    return {std::move(external), std::move(others)};
}

std::string DigestRecord::_get_c_interface_compatibility_percent(const CCountInfo& count_info) {
    // The verdict is all or nothing: any change or removal gives "0" with no percent sign, and
    // none gives "100%".
    return count_info.interface_change_count + count_info.interface_defect_count > 0 ? "0" : "100%";
}

std::string DigestRecord::_get_interface_compatibility_percent(const CountInfo& count_info) {
    // This uses the same all-or-nothing rule as the C verdict, applied to the pending interfaces
    // of every kind.
    return count_info.interface_pend_count > 0 ? "0" : "100%";
}

std::pair<DigestRecord::NameSet, DigestRecord::NameSet>
DigestRecord::_get_c_interface_change_and_defect_count(const Json& c_cpp_interfaces) {
    NameSet changed;
    NameSet removed;
    for (const Json& row : c_cpp_interfaces) {
        // A difference row names the interface in its third element; shorter rows are
        // never built and count nowhere.
        if (row.is_array() && row.size() < 3) continue;
        if (is_row_of_kind(row, "changed")) {
            // Names go into a set, so an interface changed in several rows counts once.
            changed.insert(name_text(row[2]));
        } else if (is_row_of_kind(row, "removed")) {
            removed.insert(name_text(row[2]));
        }
    }
    return {std::move(changed), std::move(removed)};
}

std::int64_t DigestRecord::_get_dependent_count(const SoftwareDigestRecord& package_data) {
    // All unrecognized rows together count as one dependency. For example, 4 dependency rows and 2
    // unrecognized rows give 5.
    return static_cast<std::int64_t>(package_data.dep_package.size()) +
           (package_data.unrecognized.empty() ? 0 : 1);
}

std::int64_t DigestRecord::_get_package_pend_count(const SoftwareDigestRecord& package_data) {
    // A non-empty unrecognized block counts as one pending dependency whatever its conclusions
    // are.
    std::int64_t pending = package_data.unrecognized.empty() ? 0 : 1;
    for (const PkgScanResult& row : package_data.dep_package) pending += is_pending(row) ? 1 : 0;
    return pending;
}

std::string DigestRecord::_get_dependent_compatibility_percent(const CountInfo& count_info) {
    // With no dependencies there is nothing pending, and returning here avoids dividing by zero.
    if (count_info.dependent_count == 0) return "100%";
    // For example, 1 pending of 3 gives 100 - 33.33 = 66.67, which rounds to "67%".
    const double compatible = 100.0 - static_cast<double>(count_info.package_pend_count) /
                                          static_cast<double>(count_info.dependent_count) * 100.0;
    // nearbyint rounds a value exactly halfway to the even neighbour (62.5 -> 62).
    const auto whole = static_cast<long long>(std::nearbyint(compatible));
    return std::to_string(whole) + "%";
}

Summary DigestRecord::_generate_summary_data(const std::string& software_name, double start_time) {
    // The source OS, target OS and architecture are read from the process-wide trait as it stands
    // at the time of the call.
    const shared_trait::SharedTrait& trait = shared_trait::shared_trait;
    Summary summary;
    summary.software = software_name;
    summary.src_os = trait.src_os_name;
    summary.target_os = trait.target_os_name;
    summary.arch = trait.os_arch;
    summary.assessment_item = kAssessmentItem;
    // The header is rebuilt on every add, so runtime and generate_time reflect the latest call.
    summary.runtime = runtime::elapsed_seconds_since(start_time);
    summary.generate_time = runtime::local_time_text("%Y%m%d%H%M%S");
    return summary;
}

bool DigestRecord::is_abi_diff() const {
    // Java defects are not part of this test, unlike in is_software_uncompatible.
    return c_count_info.interface_change_count != 0 || c_count_info.interface_defect_count != 0 ||
           jdk_count_info.interfaces_change_count != 0 ||
           jdk_count_info.interfaces_defect_count != 0;
}

bool DigestRecord::is_software_uncompatible() const {
    // Any non-zero term makes the software need attention, and Java defects are included here.
    const std::int64_t sum =
        count_info.package_pend_count + count_info.interface_pend_count +
        c_count_info.interface_defect_count + c_count_info.interface_change_count +
        java_count_info.interface_defect_count + jdk_count_info.interfaces_defect_count +
        jdk_count_info.interfaces_change_count;
    return sum != 0;
}

void DigestRecord::add_package_data(SoftwareDigestRecord package_data,
                                    const std::string& software_name, double start_time) {
    package.push_back(std::move(package_data));
    c_count_info = _generate_c_count_info_data(package.back());
    count_info = _generate_count_info_data();
    summary = _generate_summary_data(software_name, start_time);
}

CCountInfo DigestRecord::_generate_c_count_info_data(SoftwareDigestRecord& package_data) {
    // The verdict is derived only after all three counts have been set.
    CCountInfo info;
    std::tie(info.external_interfaces_count, info.interface_change_count,
             info.interface_defect_count) = _get_c_interfaces_counts(package_data);
    info.compatibility = _get_c_interface_compatibility_percent(info);
    return info;
}

std::tuple<std::int64_t, std::int64_t, std::int64_t> DigestRecord::_get_c_interfaces_counts(
    SoftwareDigestRecord& package_data) {
    NameSet changed;
    NameSet removed;
    NameSet external;
    // Rows of both lists are scanned. The three sets are shared by every dependency, so an
    // interface named in several dependencies counts once.
    for (std::vector<PkgScanResult>* rows :
         {&package_data.dep_package, &package_data.unrecognized}) {
        for (PkgScanResult& row : *rows) {
            for (Json& dependency : row.sub_dep) {
                // A non-map dependency throws TypeError, and dependencies handled before it in the
                // same call keep their rewritten lists.
                if (!dependency.is_object())
                    throw runtime::TypeError("a dependency report is no map");
                // A missing "C/C++" key counts as an empty list. value() returns a copy, so the
                // stored list is untouched until the write-back below.
                const Json c_cpp = dependency.value("C/C++", Json::array());
                if (!c_cpp.is_array())
                    throw runtime::TypeError("'C/C++' of a dependency report is no list");
                auto [external_names, other_rows] = _process_c_cpp_external_interface(c_cpp);
                auto [changed_names, removed_names] =
                    _get_c_interface_change_and_defect_count(other_rows);
                // Only the non-external rows are written back. A dependency that had no "C/C++"
                // key now gains an empty one.
                dependency["C/C++"] = std::move(other_rows);
                // merge moves across only the names the pooled set lacks.
                changed.merge(changed_names);
                removed.merge(removed_names);
                external.merge(external_names);
            }
        }
    }
    return {static_cast<std::int64_t>(external.size()), static_cast<std::int64_t>(changed.size()),
            static_cast<std::int64_t>(removed.size())};
}

CountInfo DigestRecord::_generate_count_info_data() const {
    // at(0) throws std::out_of_range on an empty package list. The dependency counts always come
    // from the first package added.
    const SoftwareDigestRecord& package_data = package.at(0);
    CountInfo info;
    info.dependent_count = _get_dependent_count(package_data);
    info.package_pend_count = _get_package_pend_count(package_data);
    info.external_interfaces_count = _get_external_interfaces_count();
    info.interface_pend_count = _get_interface_pend_count();
    info.interface_compatibility_percent = _get_interface_compatibility_percent(info);
    info.dependent_compatibility_percent = _get_dependent_compatibility_percent(info);
    return info;
}

std::int64_t DigestRecord::_get_external_interfaces_count() const {
    // The Java and JDK terms are taken from their blocks as they stand, because add_package_data
    // sets only the C block.
    return c_count_info.external_interfaces_count + jdk_count_info.jdk_interfaces_count +
           java_count_info.external_interfaces_count;
}

std::int64_t DigestRecord::_get_interface_pend_count() const {
    // Changes and removals of C and JDK interfaces count, along with Java defects, which have no
    // change count.
    return c_count_info.interface_change_count + c_count_info.interface_defect_count +
           jdk_count_info.interfaces_change_count + jdk_count_info.interfaces_defect_count +
           java_count_info.interface_defect_count;
}

}  // namespace vorn::digest_record
