#pragma once
// The field set of a record whose attribute map is its JSON form. Fields keep the order
// in which they were first set; reading a field that is absent raises KeyError naming
// it; a file read back may replace the whole set, bringing fields the record does not
// know, which are kept and written out again.
#include <string>
#include <utility>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/ordered_map.hpp"

namespace vorn::runtime {

class FieldMap {
  public:
    FieldMap() : fields_(Json::object()) {}

    bool has(const std::string& name) const { return fields_.contains(name); }

    // The field's value, or null when it is absent.
    const Json* find(const std::string& name) const {
        const auto it = fields_.find(name);
        return it == fields_.end() ? nullptr : &*it;
    }
    Json* find(const std::string& name) {
        const auto it = fields_.find(name);
        return it == fields_.end() ? nullptr : &*it;
    }

    const Json& get(const std::string& name) const {
        const auto it = fields_.find(name);
        if (it == fields_.end()) throw KeyError(name);
        return *it;
    }
    Json& get(const std::string& name) {
        const auto it = fields_.find(name);
        if (it == fields_.end()) throw KeyError(name);
        return *it;
    }

    // Replaces the value of a field; a field not yet present goes after all others.
    void set(const std::string& name, Json value) { fields_[name] = std::move(value); }

    // Makes the members of a JSON object the whole field set, in their order; anything
    // but an object raises TypeError, leaving the fields as they were.
    void replace_all(Json object) {
        if (!object.is_object())
            throw TypeError("a record's fields must be a JSON object, not " +
                            std::string(object.type_name()));
        fields_ = std::move(object);
    }

    const Json& json() const { return fields_; }

  private:
    Json fields_;
};

// The JSON object of a map of records (package name -> record), each record as its own
// object. The map's keys are distinct, so members are appended without the object's
// linear key search.
template <typename RecordMap>
Json records_to_json(const RecordMap& records) {
    Json document = Json::object();
    auto& members = document.get_ref<Json::object_t&>();
    members.reserve(records.size());
    for (const auto& [name, record] : records) members.emplace_back(name, record.to_json());
    return document;
}

// The records of a JSON object of record objects, in member order: each record is made
// from its member name, takes the member's object as its whole field set through
// replace_fields, and is then handed to finish. Anything but an object raises TypeError.
template <typename Record, typename Finish>
OrderedMap<Record> records_from_json(Json document, const std::string& source, Finish finish) {
    if (!document.is_object()) {
        throw TypeError(source + " must hold a JSON object, not " +
                        std::string(document.type_name()));
    }
    OrderedMap<Record> records;
    for (auto& [name, value] : document.template get_ref<Json::object_t&>()) {
        Record record(name);
        record.replace_fields(std::move(value));
        finish(record);
        records.insert_or_assign(name, std::move(record));
    }
    return records;
}

}  // namespace vorn::runtime
