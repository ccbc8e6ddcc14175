/*
 * Converts jar difference entries between JSON and typed records in both directions. Decoding goes
 * through strict helpers that throw on a non-object, a missing member or a wrong type, so a
 * malformed entry aborts the whole decode instead of yielding a partial record. Each record's
 * to_json writes back the same member names. JarDiff builds its nine fields from top-level
 * options, where absent or null lists become empty.
 */
#include "vorn/migration_audit/database/db_model/jar_diff.hpp"

#include "vorn/runtime/errors.hpp"

namespace vorn::db_model::jar_diff {

namespace {

using runtime::Json;

// Shared by every from_json. A non-object fails with TypeError naming the wanted member; an object
// that lacks the member fails with KeyError.
const Json& member(const Json& json, const char* name) {
    if (!json.is_object())
        throw runtime::TypeError(std::string("a jar difference entry is not an object: ") + name);
    const auto it = json.find(name);
    if (it == json.end()) throw runtime::KeyError(name);
    return *it;
}

// A present member of another type fails too, e.g. {"package": 3} raises TypeError "package is not
// text".
std::string text_member(const Json& json, const char* name) {
    const Json& value = member(json, name);
    if (!value.is_string()) throw runtime::TypeError(std::string(name) + " is not text");
    return value.get<std::string>();
}

// Passes the value through only when it is an array, so the loops over it never see an object or a
// scalar.
const Json& list_of(const Json& value, const char* name) {
    if (!value.is_array()) throw runtime::TypeError(std::string(name) + " is not a list");
    return value;
}

// Decodes each element in order; the first element that fails throws, and the partly filled vector
// is discarded.
template <typename Record>
std::vector<Record> records_of(const Json& list, const char* name) {
    std::vector<Record> records;
    for (const auto& item : list_of(list, name)) records.push_back(Record::from_json(item));
    return records;
}

// Absent or null lists read as empty, but a present list of another type still throws, e.g.
// "removed_methods": {} raises TypeError.
template <typename Record>
std::vector<Record> option_records(const Json& options, const char* name) {
    const auto it = options.find(name);
    if (it == options.end() || it->is_null()) return {};
    return records_of<Record>(*it, name);
}

template <typename Record>
Json json_list(const std::vector<Record>& records) {
    Json list = Json::array();
    for (const auto& record : records) list.push_back(record.to_json());
    return list;
}

}  // namespace

// Starts with an empty method list and then fills it, rejecting any element that is not text.
RemovedMethod RemovedMethod::from_json(const Json& json) {
    RemovedMethod record{text_member(json, "package"), text_member(json, "class_name"), {}};
    for (const auto& method : list_of(member(json, "methods"), "methods")) {
        if (!method.is_string()) throw runtime::TypeError("a removed method is not text");
        record.methods.push_back(method.get<std::string>());
    }
    return record;
}

Json RemovedMethod::to_json() const {
    return Json::object({{"package", package}, {"class_name", class_name}, {"methods", methods}});
}

MethodChange MethodChange::from_json(const Json& json) {
    return {text_member(json, "method"), text_member(json, "change")};
}

Json MethodChange::to_json() const {
    return Json::object({{"method", method}, {"change", change}});
}

MethodsProblems MethodsProblems::from_json(const Json& json) {
    return {text_member(json, "package"), text_member(json, "class_name"),
            records_of<MethodChange>(member(json, "methods"), "methods")};
}

Json MethodsProblems::to_json() const {
    return Json::object(
        {{"package", package}, {"class_name", class_name}, {"methods", json_list(methods)}});
}

ClassChange ClassChange::from_json(const Json& json) {
    return {text_member(json, "change")};
}

Json ClassChange::to_json() const {
    return Json::object({{"change", change}});
}

DataTypeChange DataTypeChange::from_json(const Json& json) {
    return {text_member(json, "class_name"),
            records_of<ClassChange>(member(json, "class_changes"), "class_changes")};
}

Json DataTypeChange::to_json() const {
    return Json::object({{"class_name", class_name}, {"class_changes", json_list(class_changes)}});
}

DataTypeProblems DataTypeProblems::from_json(const Json& json) {
    return {text_member(json, "package"),
            records_of<DataTypeChange>(member(json, "changes"), "changes")};
}

Json DataTypeProblems::to_json() const {
    return Json::object({{"package", package}, {"changes", json_list(changes)}});
}

// jar_name and compatibility keep whatever JSON was stored, or null when absent.
JarDiff::JarDiff(const Json& options)
    : jar_name(options.value("jar_name", Json())),
      compatibility(options.value("compatibility", Json())),
      removed_methods(option_records<RemovedMethod>(options, "removed_methods")),
      data_type_problems_high(option_records<DataTypeProblems>(options, "data_type_problems_high")),
      data_type_problems_medium(
          option_records<DataTypeProblems>(options, "data_type_problems_medium")),
      data_type_problems_low(option_records<DataTypeProblems>(options, "data_type_problems_low")),
      methods_problems_high(option_records<MethodsProblems>(options, "methods_problems_high")),
      methods_problems_medium(option_records<MethodsProblems>(options, "methods_problems_medium")),
      methods_problems_low(option_records<MethodsProblems>(options, "methods_problems_low")) {}

// Writes all nine members every time, so an absent or null list comes back as [] and an absent
// jar_name as null. Decoding and re-encoding such input therefore does not reproduce it exactly.
Json JarDiff::to_json() const {
    Json json = Json::object();
    json["jar_name"] = jar_name;
    json["compatibility"] = compatibility;
    json["removed_methods"] = json_list(removed_methods);
    json["data_type_problems_high"] = json_list(data_type_problems_high);
    json["data_type_problems_medium"] = json_list(data_type_problems_medium);
    json["data_type_problems_low"] = json_list(data_type_problems_low);
    json["methods_problems_high"] = json_list(methods_problems_high);
    json["methods_problems_medium"] = json_list(methods_problems_medium);
    json["methods_problems_low"] = json_list(methods_problems_low);
    return json;
}

}  // namespace vorn::db_model::jar_diff
