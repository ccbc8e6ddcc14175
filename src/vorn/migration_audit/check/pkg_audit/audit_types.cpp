/*
 * Implements the audit value types' out-of-line parts: filling the path set from JSON, hashing and
 * de-duplicating reason tuples, writing reasons and destination records as JSON, and collecting a
 * record's file list. ReasonList::add uses reason_hash only to narrow the candidates and
 * same_reason to decide equality, so two different reasons whose hashes collide are both kept.
 * Version triples are read through their shared pointers, so hashes and JSON show each triple as
 * it stands at the time of the call.
 */
#include "vorn/migration_audit/check/pkg_audit/audit_types.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

// A JSON string adds one path and an array adds each of its string elements; any other JSON value,
// and any non-string element, adds nothing.
void Trie::add(const Json& paths) {
    if (paths.is_string()) {
        add(paths.get<std::string>());
        return;
    }
    if (!paths.is_array()) return;
    for (const auto& path : paths)
        if (path.is_string()) add(path.get<std::string>());
}

bool same_reason(const ReasonTuple& left, const ReasonTuple& right) {
    return left == right;
}

std::size_t reason_hash(const ReasonTuple& reason) {
    // Seeded with the element count, and each element's variant index is mixed in before its
    // content, so tuples of different length or with a text where another has a key start from
    // different mixes.
    std::size_t hash = reason.size();
    const auto mix = [&hash](std::size_t value) {
        hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    };
    const std::hash<std::string> text_hash;
    for (const auto& value : reason) {
        mix(value.index());
        if (const auto* text = std::get_if<std::string>(&value)) {
            mix(text_hash(*text));
        } else if (const auto* key = std::get_if<std::int64_t>(&value)) {
            mix(std::hash<std::int64_t>{}(*key));
        } else {
            const auto& triple = std::get<RequireTriple>(value);
            mix(text_hash(triple.name));
            mix(text_hash(triple.symbol));
            for (const auto& part : triple.version->version) mix(text_hash(part));
        }
    }
    return hash;
}

bool ReasonList::add(ReasonTuple reason) {
    const std::size_t hash = reason_hash(reason);
    // Reasons of one hash share this range and each is compared in full: two different reasons
    // with the same hash are both appended, at indexes 0 and 1.
    const auto [first, last] = positions_.equal_range(hash);
    for (auto known = first; known != last; ++known)
        if (same_reason(reasons_[known->second], reason)) return false;
    positions_.emplace(hash, reasons_.size());
    reasons_.push_back(std::move(reason));
    return true;
}

Json reason_json(const ReasonTuple& reason) {
    Json result = Json::array();
    for (const auto& value : reason) {
        if (const auto* text = std::get_if<std::string>(&value)) {
            result.push_back(*text);
        } else if (const auto* key = std::get_if<std::int64_t>(&value)) {
            result.push_back(*key);
        } else {
            const auto& triple = std::get<RequireTriple>(value);
            // A require triple becomes a nested [name, symbol, version JSON] array; texts and keys
            // are pushed as they are.
            result.push_back(Json::array({triple.name, triple.symbol, triple.version->to_json()}));
        }
    }
    return result;
}

void DestPackageRecord::add_files(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        std::string stripped = runtime::strip(path);
        if (stripped.empty() || stripped.find("(contains no files)") != std::string::npos) continue;
        // Repeats are judged after stripping: for [" /a ", "/a", ""] files becomes ["/a"], in
        // first-seen order.
        if (!file_set_.insert(stripped).second) continue;
        files.push_back(std::move(stripped));
    }
}

std::string DestPackageRecord::short_name() const {
    const auto it = pkg_info.find("name");
    if (it == pkg_info.end() || !it->is_string()) return "";
    return it->get<std::string>();
}

namespace {

Json triples_json(const std::vector<RequireTriple>& triples) {
    Json result = Json::array();
    for (const auto& triple : triples)
        result.push_back(Json::array({triple.name, triple.symbol, triple.version->to_json()}));
    return result;
}

}  // namespace

Json DestPackageRecord::to_json() const {
    Json offers = Json::array();
    for (const auto& pair : binpkg_offers)
        offers.push_back(Json::array({pair.name, pair.version->to_json()}));
    Json result = Json::object();
    result["src_pkg_name"] = src_pkg_name;
    result["pkg_info"] = pkg_info;
    result["rpm_requires"] = triples_json(rpm_requires);
    result["binpkg_offers"] = std::move(offers);
    result["rpm_conflicts"] = triples_json(rpm_conflicts);
    // Fields the record does not hold are written as empty arrays, objects or text, so every key
    // of the collected form is present.
    result["python_import"] = Json::array();
    result["python_map"] = Json::object();
    result["so_requires"] = Json::object();
    result["files"] = files;
    result["core_paths"] = core_paths;
    result["require_pkg"] = Json::array();
    result["provide_pkg"] = Json::array();
    result["symbols"] = Json::array();
    result["shell_command"] = Json::array();
    result["rpm_recommends"] = triples_json(rpm_recommends);
    result["package_source"] = "";
    return result;
}

}  // namespace vorn::pkg_audit
