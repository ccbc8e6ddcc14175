/*
 * Loads a server's hardware collection file and checks its shape before wrapping it: the document
 * must be a JSON object, and each of the four listings it has must be an array of texts. Absent
 * listings stay absent and other members pass unchecked; the whole document becomes the record's
 * members.
 */
#include "vorn/migration_audit/datastruct/dev_fit_record.hpp"

#include "vorn/migration_audit/tool/utils.hpp"

namespace vorn::dev_fit_record {

namespace {
constexpr const char* kListings[] = {"dmidecode", "machine_type", "lscpu", "lspci_nvvv"};

// An empty array passes, since no element can fail the check.
bool is_text_array(const runtime::Json& value) {
    if (!value.is_array()) return false;
    for (const auto& line : value) {
        if (!line.is_string()) return false;
    }
    return true;
}
}  // namespace

HardwareConfigData HardwareConfigData::load(const std::string& json_path) {
    runtime::Json document = utils::load_json_file(json_path);
    if (!document.is_object()) {
        throw runtime::TypeError(json_path + ": hardware collection is not a JSON object");
    }
    for (const char* name : kListings) {
        const auto found = document.find(name);
        if (found != document.end() && !is_text_array(*found)) {
            throw runtime::TypeError(json_path + ": \"" + name + "\" is not a list of lines");
        }
    }
    return HardwareConfigData(std::move(document));
}

}  // namespace vorn::dev_fit_record
