#pragma once
// Stand-in for vorn.migration_audit.database.db_model.jdk_interface, which the platform
// normally provides.
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::db_model::jdk_interface {

// One Java method as a caller uses it: its package, its class (without the package), its
// name and the types of its parameters (plain or qualified, such as java.lang.String).
struct JdkInterface {
    std::string package_name;
    std::string class_name;
    std::string method_name;
    std::vector<std::string> parameters;

    runtime::Json to_json() const;
};

}  // namespace vorn::db_model::jdk_interface
