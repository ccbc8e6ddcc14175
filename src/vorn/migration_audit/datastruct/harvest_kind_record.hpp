#pragma once
// The base information of one collection run, written as base_info.json beside the
// collection result: the collection kinds it holds, the run identifier, the source
// server's IP address (left empty by the system's own collectors), its distribution name
// and its architecture.
#include <optional>
#include <string>

#include "vorn/runtime/field_map.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::harvest_kind_record {

using runtime::Json;

class HarvestKindRecord {
  public:
    // An empty kind list, a new time-based uuid and three empty texts.
    HarvestKindRecord();

    // Rebuilds a record from base_info.json: its fields become exactly the file's
    // members, values and order. The uuid names a directory of the output tree, so a
    // uuid that is not a 36-character uuid text raises BaseCustomException; reader
    // errors and a file that is no JSON object reach the caller as they are.
    static HarvestKindRecord load(const std::string& json_path);

    // Appends a kind once; null and empty kinds change nothing.
    void add_collect_type(const std::optional<std::string>& collect_type);
    void add_os_name(Json os_name);
    void add_arch(Json arch);

    // Fields as stored; each raises KeyError when a loaded record lacks it.
    const Json& collect_type() const { return fields_.get("collect_type"); }
    const std::string& uuid() const { return fields_.get("uuid").get_ref<const std::string&>(); }
    const Json& ip_address() const { return fields_.get("ip_address"); }
    const Json& os_name() const { return fields_.get("os_name"); }
    const Json& arch() const { return fields_.get("arch"); }

    bool has_field(const std::string& name) const { return fields_.has(name); }
    const Json& field(const std::string& name) const { return fields_.get(name); }

    const Json& to_json() const { return fields_.json(); }

  private:
    runtime::FieldMap fields_;
};

// True for the canonical uuid text: 36 characters, hexadecimal digits in groups of 8, 4,
// 4, 4 and 12 joined by hyphens.
bool is_uuid_text(const std::string& text);

}  // namespace vorn::harvest_kind_record
