/*
 * Keeps error entries in recording order beside three indexes by position: by type, source and
 * destination together, by source for the first REQUIRE_MISSING entry, and by package name on
 * either side. Every new entry goes through append, which fills the indexes before storing it, so
 * merge_or_append, extend_require_missing and set_level reach entries without a scan.
 */
#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"

namespace vorn::audit_verdict_record {

std::string ErrorInformationList::key(const std::string& type, const std::string& src,
                                      const std::string& dest) {
    // Package names and conflict types never hold a NUL byte, so the joined key is unique.
    std::string joined;
    // The two extra bytes are the separators; key("file_conflict", "a", "b") gives
    // "file_conflict", NUL, "a", NUL, "b".
    joined.reserve(type.size() + src.size() + dest.size() + 2);
    joined.append(type).push_back('\0');
    joined.append(src).push_back('\0');
    joined.append(dest);
    return joined;
}

void ErrorInformationList::append(ErrorInformation entry) {
    const std::size_t position = entries_.size();
    // try_emplace keeps an earlier position when the key is already indexed, so later merges still
    // land on the first such entry.
    by_key_.try_emplace(key(entry.conflict_type, entry.src_pkg, entry.dest_pkg), position);
    if (entry.conflict_type == VerdictConstants::REQUIRE_MISSING) {
        require_missing_by_src_.try_emplace(entry.src_pkg, position);
    }
    by_name_[entry.src_pkg].push_back(position);
    // An entry whose source and destination match is listed once under that name, so set_level
    // visits it once.
    if (entry.dest_pkg != entry.src_pkg) by_name_[entry.dest_pkg].push_back(position);
    entries_.push_back(std::move(entry));
}

void ErrorInformationList::merge_or_append(ErrorInformation entry) {
    auto found = by_key_.find(key(entry.conflict_type, entry.src_pkg, entry.dest_pkg));
    if (found == by_key_.end()) {
        append(std::move(entry));
        return;
    }
    entries_[found->second].conflict_details.append(", ").append(entry.conflict_details);
}

void ErrorInformationList::extend_require_missing(const std::string& src,
                                                  const std::string& detail) {
    auto found = require_missing_by_src_.find(src);
    if (found != require_missing_by_src_.end()) {
        entries_[found->second].conflict_details.append(", ").append(detail);
        return;
    }
    // The new entry has no destination and takes the default level HIGH.
    append(ErrorInformation{.src_pkg = src,
                            .conflict_details = detail,
                            .conflict_type = VerdictConstants::REQUIRE_MISSING});
}

void ErrorInformationList::set_level(const std::string& name, int level) {
    auto found = by_name_.find(name);
    if (found == by_name_.end()) return;
    for (std::size_t position : found->second) entries_[position].level = level;
}

Json ErrorInformationList::to_json() const {
    Json list = Json::array();
    for (const ErrorInformation& entry : entries_) list.push_back(entry.to_json());
    return list;
}

}  // namespace vorn::audit_verdict_record
