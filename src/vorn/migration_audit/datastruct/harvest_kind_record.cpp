/*
 * Builds, loads and updates a collection run's base information, held in a field map that keeps
 * insertion order. The constructor sets the five default fields. load replaces them all with a
 * file's members and checks the shape of the uuid. The add methods change the kind list, the OS
 * name and the architecture, and to_json hands out the map itself.
 */
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"

#include <cctype>
#include <utility>

#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/uuid.hpp"

namespace vorn::harvest_kind_record {

namespace {
constexpr std::size_t kUuidLength = 36;
constexpr std::size_t kShownLength = 80;

bool is_hyphen_position(std::size_t i) {
    // These positions give groups of 8, 4, 4, 4 and 12 hex digits.
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// The offending value as the message shows it: JSON text with control characters
// escaped, cut short so a hostile file cannot flood the log.
std::string shown(const Json& value) {
    std::string text = runtime::dumps(value);
    if (text.size() > kShownLength) text = text.substr(0, kShownLength) + "...";
    return text;
}
}  // namespace

bool is_uuid_text(const std::string& text) {
    if (text.size() != kUuidLength) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The cast to unsigned char keeps isxdigit defined for bytes above 127. Digits are
        // accepted in either case.
        if (is_hyphen_position(i) ? c != '-' : !std::isxdigit(c)) return false;
    }
    return true;
}

HarvestKindRecord::HarvestKindRecord() {
    fields_.set("collect_type", Json::array());
    // Each new record gets its own time-based uuid.
    fields_.set("uuid", runtime::uuid1());
    fields_.set("ip_address", "");
    fields_.set("os_name", "");
    fields_.set("arch", "");
}

HarvestKindRecord HarvestKindRecord::load(const std::string& json_path) {
    Json document = utils::load_json_file(json_path);
    HarvestKindRecord record;
    // replace_all drops the constructor's defaults, so a field the file lacks stays absent.
    record.fields_.replace_all(std::move(document));
    // A file without a uuid loads; its first reader fails on the absent field.
    if (record.has_field("uuid")) {
        const Json& uuid = record.field("uuid");
        if (!uuid.is_string() || !is_uuid_text(uuid.get_ref<const std::string&>())) {
            throw BaseCustomException("invalid uuid " + shown(uuid) + " in " + json_path +
                                      ": expected 36 characters of hexadecimal digits and hyphens");
        }
    }
    return record;
}

void HarvestKindRecord::add_collect_type(const std::optional<std::string>& collect_type) {
    if (!collect_type || collect_type->empty()) return;
    Json& kinds = fields_.get("collect_type");
    for (const Json& kind : kinds) {
        // A linear scan keeps the list free of duplicates, in the order each kind was first added.
        if (kind == *collect_type) return;
    }
    kinds.push_back(*collect_type);
}

void HarvestKindRecord::add_os_name(Json os_name) {
    // Any JSON value replaces the whole field, with no check of its type.
    fields_.set("os_name", std::move(os_name));
}

void HarvestKindRecord::add_arch(Json arch) {
    fields_.set("arch", std::move(arch));
}

}  // namespace vorn::harvest_kind_record
