#include "vorn/migration_audit/check/pkg_audit/source_info.hpp"

namespace vorn::pkg_audit {

std::optional<std::string> source_info_text(const pkg_harvest_record::PkgHarvestRecord& record,
                                            const char* key) {
    if (!record.has_field("pkg_info")) return std::nullopt;
    const auto& info = record.pkg_info();
    const auto it = info.find(key);
    if (it == info.end() || it->is_null()) return std::nullopt;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace vorn::pkg_audit
