#pragma once
// Stand-in for vorn.migration_audit.database.db_model.jar_diff, which the platform normally
// provides.
//
// One jar entry of the JDK API-difference knowledge base. The nested JSON objects use the
// field names below as member names:
//   removed method    {"package", "class_name", "methods": [method text]}
//   methods problem   {"package", "class_name", "methods": [{"method", "change"}]}
//   data-type problem {"package", "changes": [{"class_name", "class_changes": [{"change"}]}]}
// A member missing from a nested object raises runtime::KeyError; a value of the wrong
// type raises runtime::TypeError.
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::db_model::jar_diff {

struct RemovedMethod {
    std::string package;
    std::string class_name;  // the class's name followed by ".class"
    std::vector<std::string> methods;

    static RemovedMethod from_json(const runtime::Json& json);
    runtime::Json to_json() const;
};

struct MethodChange {
    std::string method;  // "<Class>.<method>(<parameters>)"
    std::string change;  // may carry HTML mark-up

    static MethodChange from_json(const runtime::Json& json);
    runtime::Json to_json() const;
};

struct MethodsProblems {
    std::string package;
    std::string class_name;  // the class's name followed by ".class"
    std::vector<MethodChange> methods;

    static MethodsProblems from_json(const runtime::Json& json);
    runtime::Json to_json() const;
};

struct ClassChange {
    std::string change;

    static ClassChange from_json(const runtime::Json& json);
    runtime::Json to_json() const;
};

struct DataTypeChange {
    std::string class_name;  // "<package>.<Class>"
    std::vector<ClassChange> class_changes;

    static DataTypeChange from_json(const runtime::Json& json);
    runtime::Json to_json() const;
};

struct DataTypeProblems {
    std::string package;  // "" applies to every package
    std::vector<DataTypeChange> changes;

    static DataTypeProblems from_json(const runtime::Json& json);
    runtime::Json to_json() const;
};

class JarDiff {
  public:
    // From the named options jar_name, compatibility, removed_methods and the six
    // *_problems_{high,medium,low} lists; an absent option gives null or an empty list.
    explicit JarDiff(const runtime::Json& options);

    runtime::Json to_json() const;

    runtime::Json jar_name;       // carried as stored
    runtime::Json compatibility;  // carried as stored
    std::vector<RemovedMethod> removed_methods;
    std::vector<DataTypeProblems> data_type_problems_high;
    std::vector<DataTypeProblems> data_type_problems_medium;
    std::vector<DataTypeProblems> data_type_problems_low;
    std::vector<MethodsProblems> methods_problems_high;
    std::vector<MethodsProblems> methods_problems_medium;
    std::vector<MethodsProblems> methods_problems_low;
};

}  // namespace vorn::db_model::jar_diff
