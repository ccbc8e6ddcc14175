// Provides of one package against the Conflicts entries (or the provides) of another, for
// collected records (entries as texts) and destination records (entries holding version
// triples) alike.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/relation_entries.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::pkg_audit {

using audit_verdict_record::ProvidePairs;

namespace {

// A string entry yields its contents and any other JSON value yields its compact JSON text, so a
// number 5 comes out as "5" instead of failing.
std::string text_of(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A missing, null or non-array list reads as empty instead of failing. The empty array is static,
// so the reference returned stays valid after the call.
const Json& entries_of(const Json& list) {
    static const Json none = Json::array();
    return list.is_array() ? list : none;
}

}  // namespace

bool relation_names_match(const std::string& left, const std::string& right) {
    return left == right || last_path_component(left) == last_path_component(right);
}

// With no text, version must be set, because it is dereferenced to build the display.
std::string ProvideItem::display() const {
    return text ? *text : PkgAudit::_merge_name_symbol_and_version(name, "=", *version);
}

// A conflict shown from its triple keeps its own operator, where a provide always shows "=".
std::string ConflictItem::display() const {
    return text ? *text : PkgAudit::_merge_name_symbol_and_version(name, symbol, *version);
}

// A collected entry is either a text, parsed by _parse_require and kept for display, or a
// two-element array [name, version map]. Any other shape, a three-element array included, stops
// the whole call with a ValueError that carries the entry's JSON.
std::vector<ProvideItem> provide_items(const PkgAudit& audit, const PkgHarvestRecord& record) {
    std::vector<ProvideItem> items;
    for (const auto& entry : entries_of(record.binpkg_offers())) {
        if (entry.is_string()) {
            const std::string text = entry.get<std::string>();
            RequireTriple parsed = audit._parse_require(text);
            items.push_back({std::move(parsed.name), std::move(parsed.version), text});
        } else if (entry.is_array() && entry.size() == 2) {
            items.push_back({text_of(entry[0]), make_evr(VersionMap::from_json(entry[1])), {}});
        } else {
            throw runtime::ValueError("cannot unpack provide entry " + entry.dump());
        }
    }
    return items;
}

// Each item holds the pair's own triple handle and no text, so it is displayed from that triple.
std::vector<ProvideItem> provide_items(const DestPackageRecord& record) {
    std::vector<ProvideItem> items;
    items.reserve(record.binpkg_offers.size());
    for (const auto& pair : record.binpkg_offers) items.push_back({pair.name, pair.version, {}});
    return items;
}

// This works like provide_items, but an array entry needs three elements: name, operator and
// version map. A two-element array throws here.
std::vector<ConflictItem> conflict_items(const PkgAudit& audit, const PkgHarvestRecord& record) {
    std::vector<ConflictItem> items;
    for (const auto& entry : entries_of(record.rpm_conflicts())) {
        if (entry.is_string()) {
            const std::string text = entry.get<std::string>();
            RequireTriple parsed = audit._parse_require(text);
            items.push_back({std::move(parsed.name), std::move(parsed.symbol),
                             std::move(parsed.version), text});
        } else if (entry.is_array() && entry.size() == 3) {
            items.push_back({text_of(entry[0]),
                             text_of(entry[1]),
                             make_evr(VersionMap::from_json(entry[2])),
                             {}});
        } else {
            throw runtime::ValueError("cannot unpack conflict entry " + entry.dump());
        }
    }
    return items;
}

std::vector<ConflictItem> conflict_items(const DestPackageRecord& record) {
    std::vector<ConflictItem> items;
    items.reserve(record.rpm_conflicts.size());
    for (const auto& triple : record.rpm_conflicts)
        items.push_back({triple.name, triple.symbol, triple.version, {}});
    return items;
}

namespace {

// The source name is a JSON field, so a non-string value comes out as its JSON text.
std::string record_name(const PkgHarvestRecord& record) {
    return text_of(record.src_pkg_name());
}

// [provide text, conflict text] of every provide that falls under a Conflicts entry, in
// the order found. A triple held by a destination record is compared as it stands and
// keeps what the comparison makes of it; an entry read from text is read afresh for each
// comparison, so one comparison never changes what the next one sees of it.
ProvidePairs match_provides_with_conflicts(const PkgAudit& audit,
                                           const std::vector<ProvideItem>& provides,
                                           const std::vector<ConflictItem>& conflicts) {
    ProvidePairs matches;
    // Pairs come out provide by provide, each with its conflicts in list order. A provide that
    // falls under two entries, or under one entry listed twice, gives one pair per entry.
    for (const auto& provide : provides) {
        const std::string provide_text = provide.display();
        for (const auto& conflict : conflicts) {
            // The name test runs first, so only related entries are displayed and compared.
            if (!relation_names_match(provide.name, conflict.name)) continue;
            const std::string conflict_text = conflict.display();
            VersionMap fresh_version;
            VersionMap* conflict_version = conflict.version.get();
            if (conflict.text) {
                fresh_version = *conflict.version;
                conflict_version = &fresh_version;
            }
            // The provide stands on the left of the operator and the conflict's version on
            // its right: the provide foo = 1.2 falls under the conflict foo < 2.5.
            const bool falls_under =
                audit._compare_name_and_version({.require_name = conflict.name,
                                                 .provide_name = provide.name,
                                                 .require_symbol = conflict.symbol,
                                                 .require_version = conflict_version,
                                                 .provide_version = provide.version.get()});
            if (falls_under) matches.emplace_back(provide_text, conflict_text);
        }
    }
    return matches;
}

}  // namespace

// Collected provides of the source are checked against the destination record's Conflicts. The
// pairs are reported under the two names in that order, with exchange passed through untouched.
// Nothing is reported when no provide falls under any entry.
void PkgAudit::_check_provide_conflict_conflict(const PkgHarvestRecord& src_pkg_data,
                                                const DestPackageRecord& dest_pkg_data,
                                                bool exchange) {
    const ProvidePairs matches = match_provides_with_conflicts(
        *this, provide_items(*this, src_pkg_data), conflict_items(dest_pkg_data));
    if (matches.empty()) return;
    check_result.add_provide_conflict_conflict(record_name(src_pkg_data),
                                               dest_pkg_data.src_pkg_name, matches, exchange);
}

// In this mirror case, a destination record's provides meet a collected record's Conflicts, so
// each side is read in the form its record holds.
void PkgAudit::_check_provide_conflict_conflict(const DestPackageRecord& src_pkg_data,
                                                const PkgHarvestRecord& dest_pkg_data,
                                                bool exchange) {
    const ProvidePairs matches = match_provides_with_conflicts(
        *this, provide_items(src_pkg_data), conflict_items(*this, dest_pkg_data));
    if (matches.empty()) return;
    check_result.add_provide_conflict_conflict(src_pkg_data.src_pkg_name,
                                               record_name(dest_pkg_data), matches, exchange);
}

// Two packages that provide the same name clash whatever their versions. Names must be exactly
// equal here, with no last-path-component match and no version test. Provides foo = 1 and foo = 2
// therefore give one pair of their two texts.
void PkgAudit::_check_provide_provide_conflict(const PkgHarvestRecord& src_pkg_data,
                                               const DestPackageRecord& dest_pkg_data) {
    ProvidePairs matches;
    // The destination items are built once and reused for every source provide.
    const auto theirs = provide_items(dest_pkg_data);
    for (const auto& mine : provide_items(*this, src_pkg_data)) {
        const std::string my_text = mine.display();
        for (const auto& other : theirs)
            if (mine.name == other.name) matches.emplace_back(my_text, other.display());
    }
    if (matches.empty()) return;
    check_result.add_provide_provide_conflict(record_name(src_pkg_data), dest_pkg_data.src_pkg_name,
                                              matches);
}

}  // namespace vorn::pkg_audit
