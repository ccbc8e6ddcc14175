/*
 * Loads JDK API-difference entries once per file and key, giving each stored object a fixed set of
 * fields before it becomes a JarDiff. find_jdk_diff then scans those entries for one interface. A
 * removal match ends the scan. Otherwise, method-level and data-type-level changes from every
 * severity level are collected, cleaned of mark-up and deduplicated. Method matching compares the
 * package, the class with ".class" appended, and the parameter types as a multiset through
 * _is_parameters_match.
 */
#include "vorn/migration_audit/database/db_data_operate/javakit_delta_record_access.hpp"

#include <map>
#include <set>

#include "vorn/migration_audit/database/db_base_operate/doc_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/regex.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::javakit_delta_record_access {

using logs::LOG;
using runtime::Json;

namespace {

// Kept for the process. Keyed by file and key together: a key alone would hand one file's
// entries to a caller that names another file.
std::map<std::pair<std::string, std::string>, std::vector<JarDiff>>& db_value_dict() {
    static std::map<std::pair<std::string, std::string>, std::vector<JarDiff>> cache;
    return cache;
}

using TypeCount = std::map<std::string, int>;

std::string after_last_dot(const std::string& type) {
    const auto dot = type.rfind('.');
    return dot == std::string::npos ? type : type.substr(dot + 1);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

const std::vector<JarDiff>& JdkDiffDataOp::get_all_jdk_diff_data(const std::string& jdk_db_path,
                                                                 const std::string& key) {
    auto& cache = db_value_dict();
    const auto cache_key = std::make_pair(jdk_db_path, key);
    if (const auto it = cache.find(cache_key); it != cache.end()) return it->second;
    const Json stored = doc_access::DocAccess(jdk_db_path).read_value_by_key(key);
    std::vector<JarDiff> records;
    for (const auto& entry : stored) records.emplace_back(_transform_data_key(entry));
    // An exception thrown above skips this emplace, so nothing is cached for a failed read.
    return cache.emplace(cache_key, std::move(records)).first->second;
}

Json JdkDiffDataOp::_transform_data_key(const Json& value) {
    if (!value.is_object()) throw runtime::TypeError("a JDK jar entry is not an object");
    // Returns a copy of the stored member, or the given default when the member is absent.
    const auto stored = [&](const char* name, Json absent) {
        const auto it = value.find(name);
        return it == value.end() ? absent : *it;
    };
    Json options = Json::object();
    // An absent jar_name or compatibility becomes null. Absent lists become empty arrays, so every
    // level field exists later on.
    options["jar_name"] = stored("jar_name", Json());
    options["compatibility"] = stored("compatibility", Json());
    options["removed_methods"] = stored("removed_methods", Json::array());
    // Builds six fields. Example: the stored "methods_problems_High" is copied to the field
    // "methods_problems_high".
    for (const char* kind : {"data_type_problems_", "methods_problems_"}) {
        for (const auto& [stored_level, field_level] :
             {std::pair{"High", "high"}, std::pair{"Medium", "medium"}, std::pair{"Low", "low"}}) {
            options[std::string(kind) + field_level] =
                stored((std::string(kind) + stored_level).c_str(), Json::array());
        }
    }
    return options;
}

std::pair<std::vector<std::string>, bool> JdkDiffDataOp::find_jdk_diff(
    const JdkInterface& interface, const std::vector<JarDiff>& all_diff_data) {
    std::vector<std::string> jdk_diff;
    bool is_interface_defected = false;
    for (const auto& entry : all_diff_data) {
        const auto removed = _check_removed_item(interface, entry.removed_methods);
        if (!removed.empty()) {
            append(jdk_diff, removed);
            is_interface_defected = true;
            // Stops scanning later entries, but changes already collected from earlier entries are
            // kept in the result.
            break;
        }
        for (const auto* level : {&entry.methods_problems_high, &entry.methods_problems_medium,
                                  &entry.methods_problems_low}) {
            append(jdk_diff, _check_methods_problem_item(interface, *level));
        }
        for (const auto* level : {&entry.data_type_problems_high, &entry.data_type_problems_medium,
                                  &entry.data_type_problems_low}) {
            append(jdk_diff, _check_datatype_problem_item(interface, *level));
        }
    }
    // The std::set sorts and removes duplicates. Texts that fail cleaning are dropped.
    std::set<std::string> distinct;
    for (const auto& text : jdk_diff) {
        if (auto cleaned = commons::remove_html_label_or_warn(text))
            distinct.insert(std::move(*cleaned));
    }
    return {std::vector<std::string>(distinct.begin(), distinct.end()), is_interface_defected};
}

std::vector<std::string> JdkDiffDataOp::_check_removed_item(
    const JdkInterface& interface, const std::vector<RemovedMethod>& diff_content) {
    for (const auto& entry : diff_content) {
        if (interface.package_name != entry.package) continue;
        // Example: an interface class "List" matches only the stored class "List.class".
        if (interface.class_name + ".class" != entry.class_name) continue;
        if (_has_target_method(entry.methods, interface.method_name, interface.parameters)) {
            return {"this method has been removed"};
        }
    }
    return {};
}

bool JdkDiffDataOp::_has_target_method(const std::vector<std::string>& removed_method_list,
                                       const std::string& method_name,
                                       const std::vector<std::string>& parameters) {
    for (const auto& method : removed_method_list) {
        // This is a substring test, so "get" also matches "getAll"; the parameter comparison then
        // decides.
        if (method.find(method_name) != std::string::npos &&
            _is_parameters_match(method, parameters))
            return true;
    }
    return false;
}

bool JdkDiffDataOp::_is_parameters_match(const std::string& method,
                                         const std::vector<std::string>& parameters) {
    TypeCount interface_types;
    // Example: parameters {"java.lang.String","int"} become {String:1,int:1}. The text "foo(String
    // s, int n)" gives first words String and int, so the two match.
    for (const auto& parameter : parameters) ++interface_types[after_last_dot(parameter)];

    static const runtime::Regex parameter_list(R"(\((.*?)\))");
    const auto match = parameter_list.search(method);
    if (!match) {
        LOG.warning("skipped a JDK difference method without a parameter list: " + method);
        return false;
    }
    TypeCount stored_types;
    // Empty parentheses give an empty count map, which matches only an interface with no
    // parameters.
    const std::string inside = runtime::strip(match->group(1), " ");
    if (!inside.empty()) {
        for (const auto& item : runtime::split(inside, ",")) {
            const auto words = runtime::split(runtime::strip(item, " "), " ");
            // An item made only of blanks is counted under "".
            ++stored_types[words.empty() ? std::string() : words.front()];
        }
    }
    return interface_types == stored_types;
}

std::vector<std::string> JdkDiffDataOp::_check_methods_problem_item(
    const JdkInterface& interface, const std::vector<MethodsProblems>& diff_contents) {
    for (const auto& entry : diff_contents) {
        if (entry.package != interface.package_name ||
            entry.class_name != interface.class_name + ".class")
            continue;
        auto changes = _find_method_change(interface, entry.methods);
        // The first class entry that has any matching change decides the result; later entries are
        // not checked.
        if (!changes.empty()) return changes;
    }
    return {};
}

std::vector<std::string> JdkDiffDataOp::_find_method_change(
    const JdkInterface& interface, const std::vector<MethodChange>& method_changes) {
    // Example: the class "List" and method "add" require "List.add" to appear somewhere in the
    // stored method text.
    const std::string target = interface.class_name + "." + interface.method_name;
    std::vector<std::string> result;
    for (const auto& entry : method_changes) {
        if (entry.method.find(target) != std::string::npos &&
            _is_parameters_match(entry.method, interface.parameters)) {
            result.push_back(entry.change);
        }
    }
    return result;
}

std::vector<std::string> JdkDiffDataOp::_check_datatype_problem_item(
    const JdkInterface& interface, const std::vector<DataTypeProblems>& diff_contents) {
    for (const auto& entry : diff_contents) {
        // An entry with an empty package applies to an interface in any package.
        if (!entry.package.empty() && entry.package != interface.package_name) continue;
        auto changes = _find_datatype_change(interface, entry.changes);
        if (!changes.empty()) return changes;
    }
    return {};
}

std::vector<std::string> JdkDiffDataOp::_find_datatype_change(
    const JdkInterface& interface, const std::vector<DataTypeChange>& datatype_changes) {
    // Example: "java.util" and "List" must equal the stored class name "java.util.List" exactly.
    const std::string target = interface.package_name + "." + interface.class_name;
    std::vector<std::string> result;
    for (const auto& entry : datatype_changes) {
        if (entry.class_name != target) continue;
        for (const auto& class_change : entry.class_changes) result.push_back(class_change.change);
        // Returns at the first matching class that has changes. A matching class with no changes
        // lets the scan continue.
        if (!result.empty()) return result;
    }
    return result;
}

}  // namespace vorn::javakit_delta_record_access
