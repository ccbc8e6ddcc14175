#pragma once
// Which documented differences between two JDK versions touch one Java interface, and
// whether the interface was removed, from the JDK API-difference JSON knowledge base.
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/database/db_model/jar_diff.hpp"
#include "vorn/migration_audit/database/db_model/jdk_interface.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::javakit_delta_record_access {

using db_model::jar_diff::DataTypeChange;
using db_model::jar_diff::DataTypeProblems;
using db_model::jar_diff::JarDiff;
using db_model::jar_diff::MethodChange;
using db_model::jar_diff::MethodsProblems;
using db_model::jar_diff::RemovedMethod;
using db_model::jdk_interface::JdkInterface;

class JdkDiffDataOp {
  public:
    // The jar entries stored under `key` in the file, read once per file and key for the
    // process; later calls return the same list. A missing key raises KeyError, a missing
    // file FileNotFoundError; nothing is kept then.
    static const std::vector<JarDiff>& get_all_jdk_diff_data(const std::string& jdk_db_path,
                                                             const std::string& key);
    // (distinct cleaned difference texts, whether the interface was removed). The search
    // stops at the first jar entry that lists the interface as removed.
    static std::pair<std::vector<std::string>, bool> find_jdk_diff(
        const JdkInterface& interface, const std::vector<JarDiff>& all_diff_data);

    static runtime::Json _transform_data_key(const runtime::Json& value);
    static std::vector<std::string> _check_removed_item(
        const JdkInterface& interface, const std::vector<RemovedMethod>& diff_content);
    static bool _has_target_method(const std::vector<std::string>& removed_method_list,
                                   const std::string& method_name,
                                   const std::vector<std::string>& parameters);
    // Whether the method text's parameter types and the interface's (reduced to the part
    // after their last ".") are the same multiset. A text without "(...)" matches nothing
    // and is logged as a warning.
    static bool _is_parameters_match(const std::string& method,
                                     const std::vector<std::string>& parameters);
    static std::vector<std::string> _check_methods_problem_item(
        const JdkInterface& interface, const std::vector<MethodsProblems>& diff_contents);
    static std::vector<std::string> _find_method_change(
        const JdkInterface& interface, const std::vector<MethodChange>& method_changes);
    static std::vector<std::string> _check_datatype_problem_item(
        const JdkInterface& interface, const std::vector<DataTypeProblems>& diff_contents);
    static std::vector<std::string> _find_datatype_change(
        const JdkInterface& interface, const std::vector<DataTypeChange>& datatype_changes);
};

}  // namespace vorn::javakit_delta_record_access
