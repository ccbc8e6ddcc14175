/*
 * Finds jars that a source RPM and a target RPM both install under /usr/share/java, and looks up
 * Java API differences per jar. get_common_jars maps each package location to a key in its primary
 * database, reads that package's file rows from its filelists database, and intersects the jar
 * names. get_all_java_diff_data caches the stored JSON per file and key. find_java_diff picks the
 * entries whose jar_name ends in the jar and flattens their method problems level by level through
 * _match_diff_data.
 */
#include "vorn/migration_audit/database/db_data_operate/jvm_delta_record_access.hpp"

#include <algorithm>
#include <iterator>

#include "vorn/migration_audit/database/db_base_operate/doc_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_pathindex_pathentry_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/regex.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::jvm_delta_record_access {

using runtime::Json;
using table_core_bundles_access::TableCoreBundlesAccess;
using table_pathindex_pathentry_access::TablePathindexPathentryAccess;

namespace {

// Kept for the process. Keyed by file and key together: a file alone would answer a
// second key with the value read for the first.
std::map<std::pair<std::string, std::string>, Json>& db_value_dict() {
    static std::map<std::pair<std::string, std::string>, Json> cache;
    return cache;
}

const std::string& parameter(const std::map<std::string, std::string>& db_parameter,
                             const std::string& name) {
    const auto it = db_parameter.find(name);
    // A missing setting raises KeyError carrying its name.
    if (it == db_parameter.end()) throw runtime::KeyError(name);
    return it->second;
}

const Json& member(const Json& json, const char* name) {
    const auto it = json.find(name);
    if (it == json.end()) throw runtime::KeyError(name);
    return *it;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::set<std::string> JavaDiffDataOp::get_common_jars(
    const std::string& src_software, const std::string& target_software,
    const std::map<std::string, std::string>& db_parameter) {
    const std::string& src_primary_db_path = parameter(db_parameter, "src_primary_db_path");
    const std::string& target_primary_db_path = parameter(db_parameter, "target_primary_db_path");
    const std::string& src_filelists_db_path = parameter(db_parameter, "src_filelists_db_path");
    const std::string& target_filelists_db_path =
        parameter(db_parameter, "target_filelists_db_path");

    const auto src_rpm_key =
        TableCoreBundlesAccess(src_primary_db_path).find_pkgkey_by_location_href(src_software);
    const auto target_rpm_key = TableCoreBundlesAccess(target_primary_db_path)
                                    .find_pkgkey_by_location_href(target_software);
    // If either key lookup gives a negative key, the result is an empty set and neither filelists
    // database is read.
    if (src_rpm_key < 0 || target_rpm_key < 0) return {};

    const auto src_all_jar_file = _get_all_jar_file(
        TablePathindexPathentryAccess(src_filelists_db_path).find_all_by_pkgkey(src_rpm_key));
    const auto target_all_jar_file = _get_all_jar_file(
        TablePathindexPathentryAccess(target_filelists_db_path).find_all_by_pkgkey(target_rpm_key));
    std::set<std::string> common;
    // set_intersection needs sorted ranges, which std::set iteration provides.
    std::set_intersection(src_all_jar_file.begin(), src_all_jar_file.end(),
                          target_all_jar_file.begin(), target_all_jar_file.end(),
                          std::inserter(common, common.end()));
    return common;
}

std::string JavaDiffDataOp::get_rpm_name(const std::string& rpm_package) {
    // The group is greedy but must leave two "-" parts after it. Example:
    // "java-11-openjdk-11.0-1.x86_64" gives "java-11-openjdk". A text with fewer than two dashes
    // is returned unchanged.
    static const runtime::Regex name_part("^(.+)-.+-.+");
    const auto match = name_part.search(rpm_package);
    return match ? match->group(1) : rpm_package;
}

Json JavaDiffDataOp::find_java_diff(const std::string& jar_name, const Json& all_diff_data) {
    for (const auto& entry : all_diff_data) {
        const auto pieces = runtime::split(member(entry, "jar_name").get<std::string>(), "@");
        if (pieces.empty() || pieces.back() != jar_name) continue;
        Json diff_list = _match_diff_data(entry);
        // Entries that produce no usable change are skipped, and the first one that does produce
        // changes is returned.
        if (!diff_list.empty()) return diff_list;
    }
    return Json::array();
}

const Json& JavaDiffDataOp::get_all_java_diff_data(const std::string& java_db_path,
                                                   const std::string& key) {
    auto& cache = db_value_dict();
    const auto cache_key = std::make_pair(java_db_path, key);
    if (const auto it = cache.find(cache_key); it != cache.end()) return it->second;
    Json java_diff_data = doc_access::DocAccess(java_db_path).read_value_by_key(key);
    return cache.emplace(cache_key, std::move(java_diff_data)).first->second;
}

Json JavaDiffDataOp::_match_diff_data(const Json& diff_data_content) {
    Json findings = Json::array();
    // This order sets the order of the findings. An absent, null or empty level is skipped; any
    // other level must have package, class, methods, method and change members, or KeyError is
    // raised.
    for (const char* level : {"High", "Medium", "Low", "Safe"}) {
        const auto it = diff_data_content.find(std::string("methods_problems_") + level);
        if (it == diff_data_content.end() || it->is_null() || it->empty()) continue;
        for (const auto& problem : *it) {
            for (const auto& method_change : member(problem, "methods")) {
                auto change = commons::remove_html_label_or_warn(
                    member(method_change, "change").get<std::string>());
                // A change whose mark-up cannot be reduced has already been logged and is left
                // out.
                if (!change) continue;
                Json finding = Json::object();
                finding["package"] = member(problem, "package");
                finding["class"] = member(problem, "class");
                finding["methods"] = member(method_change, "method");
                finding["change"] = std::move(*change);
                findings.push_back(std::move(finding));
            }
        }
    }
    return findings;
}

std::set<std::string> JavaDiffDataOp::_get_all_jar_file(
    const std::vector<PathindexPathentry>& filelist_obj_list) {
    std::set<std::string> jars;
    for (const auto& row : filelist_obj_list) {
        // rfind with position 0 is a prefix test, so any directory whose path starts with this
        // text passes.
        if (row.dirname().value_or("").rfind("/usr/share/java", 0) != 0) continue;
        const std::string filetypes = row.filetypes().value_or("");
        const auto names = runtime::split(row.filenames().value_or(""), "/");
        // Filenames are joined by "/", and filetypes holds one letter per name at the same index.
        // Example: "a.jar/lib" with "fd" keeps only a.jar.
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A name without a type letter breaks the row's layout: it is not taken as a file.
            if (ends_with(names[i], ".jar") && i < filetypes.size() && filetypes[i] == 'f')
                jars.insert(names[i]);
        }
    }
    return jars;
}

}  // namespace vorn::jvm_delta_record_access
