/*
 * Maps text hashes to positions in a JSON array or object, so repeat tests need not scan it.
 * contains first indexes elements appended since the last call, then compares only the positions
 * that share the hash.
 */
#include "vorn/migration_audit/datastruct/pkg_harvest_record/text_index.hpp"

#include <functional>
#include <string>

namespace vorn::pkg_harvest_record {

using runtime::Json;

namespace {
std::size_t hash_text(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}
}  // namespace

// For an object, position counts members in storage order and the key is returned; a non-text
// array element gives null and is never indexed.
const std::string* TextIndex::text_at(const Json& container, std::size_t position) {
    if (container.is_object()) {
        // The object keeps its members in a vector, so a member is reached by position.
        return &(container.get_ref<const Json::object_t&>().begin() + position)->first;
    }
    const Json& element = container.get_ref<const Json::array_t&>()[position];
    return element.is_string() ? &element.get_ref<const std::string&>() : nullptr;
}

void TextIndex::catch_up(const Json& container) {
    if (!container.is_array() && !container.is_object()) return;
    // A shrunk container may make positions stale, so indexing restarts; same-size changes go
    // unnoticed, hence the record's resets.
    if (container.size() < indexed_) reset();
    for (; indexed_ < container.size(); ++indexed_) {
        if (const std::string* text = text_at(container, indexed_))
            positions_.emplace(hash_text(*text), indexed_);
    }
}

bool TextIndex::contains(const Json& container, std::string_view text) {
    catch_up(container);
    const auto [first, last] = positions_.equal_range(hash_text(text));
    for (auto it = first; it != last; ++it) {
        const std::string* candidate = text_at(container, it->second);
        // Different texts can share a hash, so the text itself is compared.
        if (candidate && *candidate == text) return true;
    }
    return false;
}

void TextIndex::reset() {
    positions_.clear();
    indexed_ = 0;
}

}  // namespace vorn::pkg_harvest_record
