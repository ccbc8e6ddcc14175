/*
 * Reads fields of a source record's "pkg_info" JSON; source_info_text turns a value that is not
 * text into its JSON text, while source_name accepts text only and gives "" otherwise.
 */
#include "vorn/migration_audit/check/pkg_audit/source_info.hpp"

namespace vorn::pkg_audit {

std::optional<std::string> source_info_text(const pkg_harvest_record::PkgHarvestRecord& record,
                                            const char* key) {
    if (!record.has_field("pkg_info")) return std::nullopt;
    const auto& info = record.pkg_info();
    const auto it = info.find(key);
    if (it == info.end() || it->is_null()) return std::nullopt;
    // A numeric field such as an Epoch of 1 comes back as "1" through dump, so callers always get
    // text.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string source_name(const pkg_harvest_record::PkgHarvestRecord& record) {
    if (!record.has_field("pkg_info")) return "";
    const auto& info = record.pkg_info();
    const auto it = info.find("Name");
    return it != info.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace vorn::pkg_audit
