/*
 * Folds the dependency records of one piece of software into its digest and derives the migration
 * suggestion from that digest. gen_package_data groups records by their source and destination
 * package pair in first-seen order, puts records with neither package into one "other" row and
 * takes the Java findings from "jar" records. _get_suggestion_data then reads only the grouped
 * rows and the software name.
 */
#include "vorn/migration_audit/pkg_scan/pkg_scan.hpp"

#include <unordered_map>

#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/runtime/rpm_version.hpp"

namespace vorn::pkg_scan {

namespace {

using digest_record::PkgScanResult;

constexpr std::string_view kJar = "jar";
constexpr std::string_view kOther = "other";
constexpr std::string_view kSourceRpm = "src.rpm";

// Python truthiness of a report entry: null, "" and empty lists count as nothing.
bool has_content(const runtime::Json& value) {
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.is_null() && !value.empty();
}

void take_most_severe(PkgScanResult& row, int level) {
    // A lower level wins: a row that sees levels 3, then 1, then 2 ends at 1, with the message for
    // 1.
    if (row.conclusion_level > level) {
        row.conclusion_level = level;
        row.conclusion = NestedReliantRecord::conclusion_msg.at(level);
    }
}

}  // namespace

SoftwareDigestRecord PkgScan::gen_package_data(std::vector<NestedReliantRecord>& result,
                                               const std::string& software_name) {
    SoftwareDigestRecord digest;
    digest.src_pkg = software_name;
    auto& broker = store_broker_relay::store_broker_relay.get_db_handler_obj(
        store_broker_relay::StoreBrokerRelay::local_db);
    // The destination package is looked up only when a package name can be taken from the software
    // name; otherwise target_pkg keeps its default.
    if (auto name = runtime::package_name_part(software_name)) {
        digest.target_pkg = broker
                                .search_software_by_shortname(
                                    std::string(*name), shared_trait::shared_trait.target_os_name)
                                .second;
    }

    // Rows live in dep_package; the map finds a row's position by its package pair.
    std::unordered_map<std::string, std::size_t> row_of_key;
    PkgScanResult other;
    other.conclusion = "check needed";
    other.package_name = kOther;
    other.target_package_name = kOther;

    for (NestedReliantRecord& record : result) {
        if (record.dep_type == kJar) {
            // Each jar record overwrites both fields, so the last one wins, and jar records get no
            // row.
            digest.jdk = record.java_interface;
            digest.java = record.java_dependency;
            continue;
        }
        if (record.src_package.empty() && record.target_package.empty()) {
            other.sub_dep.push_back(record.generate_dict());
            continue;
        }
        std::string key = record.src_package + "->" + record.target_package;
        // try_emplace stores the next free index only for a new key. Example: the pairs A->B,
        // C->D, A->B give rows 0 and 1, and a second entry in row 0.
        auto [slot, added] = row_of_key.try_emplace(std::move(key), digest.dep_package.size());
        if (added) {
            PkgScanResult row;
            row.target_package_name = record.target_package;
            row.package_name = record.src_package;
            digest.dep_package.push_back(std::move(row));
        }
        PkgScanResult& row = digest.dep_package[slot->second];
        row.sub_dep.push_back(record.generate_dict());
        take_most_severe(row, record.conclusion_level);
    }
    // The "other" row is added only when something fell into it, and because it sits outside
    // dep_package it never reaches the suggestion.
    if (!other.sub_dep.empty()) digest.unrecognized.push_back(std::move(other));
    digest.suggestion = _get_suggestion_data(digest);
    return digest;
}

Suggestion PkgScan::_get_suggestion_data(const SoftwareDigestRecord& package_data) {
    Suggestion suggestion;
    bool rebuild = package_data.src_pkg.ends_with(kSourceRpm);
    for (const PkgScanResult& row : package_data.dep_package) {
        // Rows without a destination package are reported as missing, and their C/C++ entries are
        // not looked at.
        if (row.target_package_name.empty()) {
            suggestion.missing.push_back(row.package_name);
            continue;
        }
        if (row.target_package_name != configs::RESERVED)
            suggestion.use_kz.push_back(row.target_package_name);
        for (const auto& dependency : row.sub_dep) {
            auto c_cpp = dependency.find("C/C++");
            // A non-empty "C/C++" entry in any sub-dependency of a row turns the rebuild on.
            if (c_cpp != dependency.end() && has_content(*c_cpp)) rebuild = true;
        }
    }
    // rebuild names only the software itself, however many rows triggered it.
    if (rebuild) suggestion.rebuild = {package_data.src_pkg};
    return suggestion;
}

}  // namespace vorn::pkg_scan
