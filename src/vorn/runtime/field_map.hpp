#pragma once
// The field set of a record whose attribute map is its JSON form. Fields keep the order
// in which they were first set; reading a field that is absent raises KeyError naming
// it; a file read back may replace the whole set, bringing fields the record does not
// know, which are kept and written out again.
#include <string>
#include <utility>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::runtime {

class FieldMap {
  public:
    FieldMap() : fields_(Json::object()) {}

    bool has(const std::string& name) const { return fields_.contains(name); }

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

}  // namespace vorn::runtime
