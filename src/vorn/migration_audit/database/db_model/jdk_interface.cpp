/*
 * Serialises a JdkInterface to a JSON object keyed by its four field names, with parameters as a
 * list of text.
 */
#include "vorn/migration_audit/database/db_model/jdk_interface.hpp"

namespace vorn::db_model::jdk_interface {

runtime::Json JdkInterface::to_json() const {
    runtime::Json json = runtime::Json::object();
    json["package_name"] = package_name;
    json["class_name"] = class_name;
    json["method_name"] = method_name;
    json["parameters"] = parameters;
    return json;
}

}  // namespace vorn::db_model::jdk_interface
