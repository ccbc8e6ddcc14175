/*
 * Keeps one mapping per source, with by_source_ giving its position and by_dest_ counting, per
 * destination, how often each position lists it. add and replace_dest_pkg are the only writers and
 * keep both indexes in step, so find, has_dest and sources_of answer from the indexes alone.
 */
#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"

namespace vorn::audit_verdict_record {

void SrcToDestList::add(const std::string& src, const std::string& dest) {
    auto found = by_source_.find(src);
    std::size_t position;
    if (found != by_source_.end()) {
        position = found->second;
    } else {
        position = entries_.size();
        entries_.push_back(SrcToDest{.src_pkg = src});
        by_source_.emplace(src, position);
    }
    entries_[position].dest_pkg.push_back(dest);
    index_dest(dest, position);
}

void SrcToDestList::index_dest(const std::string& dest, std::size_t position) {
    // The count records a destination listed twice by one entry; a->{x} and b->{x, x} give
    // by_dest_[x] = {0:1, 1:2}.
    ++by_dest_[dest][position];
}

const SrcToDest* SrcToDestList::find(const std::string& src) const {
    auto found = by_source_.find(src);
    return found == by_source_.end() ? nullptr : &entries_[found->second];
}

bool SrcToDestList::has_dest(const std::string& dest) const {
    return by_dest_.count(dest) != 0;
}

std::vector<std::string> SrcToDestList::sources_of(const std::string& dest) const {
    std::vector<std::string> sources;
    auto found = by_dest_.find(dest);
    if (found == by_dest_.end()) return sources;
    // The map is ordered by position, so the example above yields [a, b]: list order, each source
    // once.
    for (const auto& [position, occurrences] : found->second)
        sources.push_back(entries_[position].src_pkg);
    return sources;
}

void SrcToDestList::replace_dest_pkg(std::size_t position, std::vector<std::string> dest_pkg) {
    // at throws std::out_of_range for a position past the end.
    SrcToDest& entry = entries_.at(position);
    for (const std::string& old_dest : entry.dest_pkg) {
        // A destination listed twice left the index with its first occurrence.
        auto found = by_dest_.find(old_dest);
        if (found == by_dest_.end()) continue;
        // Erasing the position drops its whole count at once; an emptied destination is removed so
        // has_dest turns false.
        found->second.erase(position);
        if (found->second.empty()) by_dest_.erase(found);
    }
    entry.dest_pkg = std::move(dest_pkg);
    for (const std::string& dest : entry.dest_pkg) index_dest(dest, position);
}

void SrcToDestList::clear() {
    entries_.clear();
    by_source_.clear();
    by_dest_.clear();
}

Json SrcToDestList::to_json() const {
    Json list = Json::array();
    for (const SrcToDest& entry : entries_) list.push_back(entry.to_json());
    return list;
}

}  // namespace vorn::audit_verdict_record
