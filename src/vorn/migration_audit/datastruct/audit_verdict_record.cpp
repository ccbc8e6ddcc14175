/*
 * Accumulates the outcome of a migration audit in one AuditVerdictRecord and renders it as the
 * JSON report. The add_* methods fill the package lists, the source-to-destination mappings, the
 * error list and the keyed maps as the audit proceeds. set_summary fills the header from the
 * source machine's base information. count_pkg_info derives count_info from what has been
 * collected, so it belongs after the adds. to_json then gathers every part under fixed member
 * names.
 */
#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"

#include <type_traits>

#include "vorn/runtime/clock.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::audit_verdict_record {
namespace {

// A base-information field as text; a loaded record may lack it, which the summary
// cannot do without.
std::string base_info_field(const Json& base_info, const std::string& name) {
    // Throws KeyError when the base information is not an object or lacks the field, so
    // set_summary fails instead of writing an empty field.
    if (!base_info.is_object() || !base_info.contains(name)) throw runtime::KeyError(name);
    const Json& value = base_info.at(name);
    // Text is taken without quotes; any other value becomes its JSON text, e.g. 64 becomes "64".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Each pair gives one piece ending in "; ", the last one included. For the pair ("a", "b"), the
// unexchanged form is "src provide: a, dest conflict: b; " and the exchanged form is "src
// conflict: b, dest provide: a; ". No pairs give an empty string.
std::string provide_pieces(const ProvidePairs& pairs, bool exchange) {
    std::string details;
    for (const auto& [first, second] : pairs) {
        if (exchange) {
            details += "src conflict: " + second + ", dest provide: " + first + "; ";
        } else {
            details += "src provide: " + first + ", dest conflict: " + second + "; ";
        }
    }
    return details;
}

// The map's keys are distinct, so members are appended without the object's linear key
// search.
template <typename Value>
Json ordered_map_json(const runtime::OrderedMap<Value>& map) {
    // The output follows the map's iteration order; reserving first avoids regrowth for large
    // maps.
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(map.size());
    for (const auto& [key, value] : map) {
        // Text values are stored as they are; any other value type must supply to_json.
        if constexpr (std::is_same_v<Value, std::string>) {
            members.emplace_back(key, value);
        } else {
            members.emplace_back(key, value.to_json());
        }
    }
    return object;
}

}  // namespace

Json Count::to_json() const {
    return Json{{"error_info_num", error_info_num},
                {"src_reserved_pkg_num", src_reserved_pkg_num},
                {"src_to_dest_pkg_num", src_to_dest_pkg_num},
                {"src_delete_pkg_num", src_delete_pkg_num},
                {"dest_extra_install_pkg_num", dest_extra_install_pkg_num},
                {"dest_pkg_num", dest_pkg_num},
                {"src_pkg_num", src_pkg_num}};
}

Json PackageInfo::to_json() const {
    return Json{{"url", url},
                {"digest", digest},
                {"size_installed", size_installed},
                {"size_package", size_package},
                {"size_archive", size_archive}};
}

Json SrcToDest::to_json() const {
    return Json{{"src_pkg", src_pkg}, {"dest_pkg", dest_pkg}};
}

Json Summary::to_json() const {
    return Json{{"ip_address", ip_address}, {"src_os", src_os},
                {"target_os", target_os},   {"arch", arch},
                {"runtime", runtime},       {"generate_time", generate_time},
                {"job_id", job_id},         {"result", result}};
}

Json ErrorInformation::to_json() const {
    return Json{{"src_pkg", src_pkg},
                {"dest_pkg", dest_pkg},
                {"conflict_details", conflict_details},
                {"conflict_type", conflict_type},
                {"level", level}};
}

void AuditVerdictRecord::append_stripped(NameList& list, std::string_view name) {
    // An empty result after stripping is dropped, and append_unique keeps each name only once.
    const std::string stripped = runtime::strip(name);
    if (!stripped.empty()) list.append_unique(stripped);
}

// Empty details are ignored. A second reason for the same package is joined with "; ", e.g. "a"
// then "b" gives "a; b".
void AuditVerdictRecord::add_delete_pkg_reason(const std::string& pkg_name,
                                               const std::string& detail) {
    if (detail.empty()) return;
    if (std::string* reason = src_delete_pkg_reason.find(pkg_name)) {
        reason->append("; ").append(detail);
    } else {
        src_delete_pkg_reason.insert_or_assign(pkg_name, detail);
    }
}

// One source may collect several destinations; get_upgrade_pkg and count_pkg_info read them as the
// entry's dest_pkg list.
void AuditVerdictRecord::add_src_to_dest_pkg(const std::string& src_pkg_name,
                                             const std::string& dest_pkg_name) {
    src_to_dest_pkg.add(src_pkg_name, dest_pkg_name);
}

void AuditVerdictRecord::add_src_to_kzpkgs_pkg(const std::string& src_pkg_name,
                                               const std::string& dest_pkg_name) {
    src_to_kzpkgs_pkg.add(src_pkg_name, dest_pkg_name);
}

// Goes through extend_require_missing, keyed by the package, instead of appending a new entry;
// each detail reads "<provide_pkg>: <require>".
void AuditVerdictRecord::add_require_missing(const std::string& require,
                                             const std::string& pkg_name,
                                             const std::string& provide_pkg) {
    error_information.extend_require_missing(pkg_name, provide_pkg + ": " + require);
}

// Appends a separate entry on each call, with the details "require: <require>, provide:
// <provide>".
void AuditVerdictRecord::add_require_conflict(const std::string& require,
                                              const std::string& provide,
                                              const std::string& pkg_name,
                                              const std::string& provide_pkg) {
    error_information.append({.src_pkg = pkg_name,
                              .dest_pkg = provide_pkg,
                              .conflict_details = "require: " + require + ", provide: " + provide,
                              .conflict_type = REQUIRE_CONFLICT});
}

void AuditVerdictRecord::add_file_conflict(const std::string& src_pkg_name,
                                           const std::string& dest_pkg_name,
                                           const std::string& conflict_files) {
    error_information.append({.src_pkg = src_pkg_name,
                              .dest_pkg = dest_pkg_name,
                              .conflict_details = conflict_files,
                              .conflict_type = FILE_CONFLICT});
}

// The only adder that takes a level and goes through merge_or_append; the option strings are moved
// out of options.
void AuditVerdictRecord::add_error_information(ErrorOptions options) {
    error_information.merge_or_append({.src_pkg = std::move(options.src_pkg_name),
                                       .dest_pkg = std::move(options.dest_pkg_name),
                                       .conflict_details = std::move(options.conflict_details),
                                       .conflict_type = std::move(options.conflict_type),
                                       .level = options.level});
}

// The pieces use the unexchanged orientation, with the first of each pair as the source's provide.
void AuditVerdictRecord::add_provide_provide_conflict(const std::string& src_pkg_name,
                                                      const std::string& dest_pkg_name,
                                                      const ProvidePairs& conflict_details) {
    error_information.append({.src_pkg = src_pkg_name,
                              .dest_pkg = dest_pkg_name,
                              .conflict_details = provide_pieces(conflict_details, false),
                              .conflict_type = PROVIDE_PROVIDE_CONFLICT});
}

void AuditVerdictRecord::add_provide_conflict_conflict(const std::string& src_pkg_name,
                                                       const std::string& dest_pkg_name,
                                                       const std::string& conflict_details,
                                                       bool exchange) {
    // With exchange set, the source and destination package columns swap; the details text is kept
    // as given.
    error_information.append({.src_pkg = exchange ? dest_pkg_name : src_pkg_name,
                              .dest_pkg = exchange ? src_pkg_name : dest_pkg_name,
                              .conflict_details = conflict_details,
                              .conflict_type = PROVIDE_CONFLICT_CONFLICT});
}

void AuditVerdictRecord::add_provide_conflict_conflict(const std::string& src_pkg_name,
                                                       const std::string& dest_pkg_name,
                                                       const ProvidePairs& conflict_details,
                                                       bool exchange) {
    // Formats the pairs with the same exchange flag, so the text's src/dest labels agree with the
    // swapped package columns.
    add_provide_conflict_conflict(src_pkg_name, dest_pkg_name,
                                  provide_pieces(conflict_details, exchange), exchange);
}

// A package that is already a destination of either mapping is not an extra install, so mappings
// should be recorded before extras: a mapping added later does not remove a name already in the
// list.
void AuditVerdictRecord::add_dest_extra_install_pkg(std::string_view pkg_name) {
    const std::string name = runtime::strip(pkg_name);
    if (name.empty()) return;
    if (src_to_dest_pkg.has_dest(name) || src_to_kzpkgs_pkg.has_dest(name)) return;
    dest_extra_install_pkg.append_unique(name);
}

void AuditVerdictRecord::set_summary(double start_time, const Json& src_base_info,
                                     const std::string& target_os_name, const std::string& job_id) {
    summary.target_os = target_os_name;
    // ip_address is preferred; without it, the ip field is required instead.
    summary.ip_address = src_base_info.is_object() && src_base_info.contains("ip_address")
                             ? base_info_field(src_base_info, "ip_address")
                             : base_info_field(src_base_info, "ip");
    summary.src_os = base_info_field(src_base_info, "os_name");
    summary.arch = base_info_field(src_base_info, "arch");
    summary.job_id = job_id;
    summary.runtime = runtime::elapsed_seconds_since(start_time);
    // The time text is fourteen digits: year, month, day, hour, minute and second.
    summary.generate_time = runtime::local_time_text("%Y%m%d%H%M%S");
}

bool AuditVerdictRecord::is_upgrade_pkg(const std::string& pkg_name) const {
    return src_to_dest_pkg.find(pkg_name) != nullptr || src_to_kzpkgs_pkg.find(pkg_name) != nullptr;
}

// src_to_dest_pkg is searched first, so when both mappings hold the source, only its list is
// returned. An unknown source gets a static empty list that stays valid for the program's life;
// any other returned reference points into the record's own entry.
const std::vector<std::string>& AuditVerdictRecord::get_upgrade_pkg(
    const std::string& pkg_name) const {
    static const std::vector<std::string> none;
    if (const SrcToDest* entry = src_to_dest_pkg.find(pkg_name)) return entry->dest_pkg;
    if (const SrcToDest* entry = src_to_kzpkgs_pkg.find(pkg_name)) return entry->dest_pkg;
    return none;
}

// Adds the HIGH entries to error_info_num instead of setting it, so the count assumes one call on
// a fresh count_info; the other counts are assigned.
void AuditVerdictRecord::count_pkg_info(std::int64_t src_pkg_num, std::int64_t dest_pkg_num) {
    for (const ErrorInformation& entry : error_information) {
        if (entry.level == HIGH) ++count_info.error_info_num;
    }
    count_info.src_reserved_pkg_num = static_cast<std::int64_t>(src_reserve_pkg.distinct_count());

    // Destinations are counted once across both mappings, e.g. a->[x, y] and b->[y] give 2.
    std::unordered_set<std::string> destinations;
    for (const SrcToDestList* mappings : {&src_to_dest_pkg, &src_to_kzpkgs_pkg}) {
        for (const SrcToDest& entry : *mappings)
            destinations.insert(entry.dest_pkg.begin(), entry.dest_pkg.end());
    }
    count_info.src_to_dest_pkg_num = static_cast<std::int64_t>(destinations.size());

    // The pre- and post-delete lists are merged, e.g. {a, b} and {b, c} give 3.
    std::unordered_set<std::string> deleted(src_pre_delete_pkg.begin(), src_pre_delete_pkg.end());
    deleted.insert(src_post_delete_pkg.begin(), src_post_delete_pkg.end());
    count_info.src_delete_pkg_num = static_cast<std::int64_t>(deleted.size());

    count_info.dest_extra_install_pkg_num =
        static_cast<std::int64_t>(dest_extra_install_pkg.distinct_count());
    // These two totals come from the caller, not from the collected lists.
    count_info.dest_pkg_num = dest_pkg_num;
    count_info.src_pkg_num = src_pkg_num;
}

// A later call for the same package replaces the earlier information.
void AuditVerdictRecord::add_pkg_info(PkgInfoOptions options) {
    dest_pkg_url.insert_or_assign(options.pkg_name,
                                  PackageInfo{.url = std::move(options.url),
                                              .digest = std::move(options.digest),
                                              .size_installed = options.size_installed,
                                              .size_package = options.size_package,
                                              .size_archive = options.size_archive});
}

Json AuditVerdictRecord::to_json() const {
    // Each low-version pair becomes a two-element array [src, dest].
    Json low_versions = Json::array();
    for (const auto& [src, dest] : dest_low_version_pkg)
        low_versions.push_back(Json::array({src, dest}));
    return Json{{"summary", summary.to_json()},
                {"count_info", count_info.to_json()},
                {"error_information", error_information.to_json()},
                {"src_reserve_pkg", src_reserve_pkg.to_json()},
                {"src_pre_delete_pkg", src_pre_delete_pkg.to_json()},
                {"src_post_delete_pkg", src_post_delete_pkg.to_json()},
                {"src_swap_pkg", src_swap_pkg.to_json()},
                {"src_to_dest_pkg", src_to_dest_pkg.to_json()},
                {"src_to_kzpkgs_pkg", src_to_kzpkgs_pkg.to_json()},
                {"dest_extra_install_pkg", dest_extra_install_pkg.to_json()},
                {"src_delete_pkg_reason", ordered_map_json(src_delete_pkg_reason)},
                {"dest_low_version_pkg", low_versions},
                {"dest_pkg_url", ordered_map_json(dest_pkg_url)}};
}

}  // namespace vorn::audit_verdict_record
