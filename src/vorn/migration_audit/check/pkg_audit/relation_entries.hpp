#pragma once
// The provides and Conflicts entries of a package record taken apart into name, operator
// and version triple, whichever form the record holds them in: texts in a collected
// record, pairs and triples in a destination record.
#include <optional>
#include <string>
#include <vector>

#include "vorn/migration_audit/check/pkg_audit/audit_types.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

namespace vorn::pkg_audit {

class PkgAudit;

struct ProvideItem {
    std::string name;
    // The record's own triple for a pair, one read from the text otherwise.
    SharedEvr version;
    // The entry itself when the record holds it as text.
    std::optional<std::string> text;

    // The entry as text, or the name with "=" and the version as the triple stands now.
    std::string display() const;
};

struct ConflictItem {
    std::string name;
    std::string symbol;
    SharedEvr version;
    std::optional<std::string> text;

    std::string display() const;
};

std::vector<ProvideItem> provide_items(const PkgAudit& audit,
                                       const pkg_harvest_record::PkgHarvestRecord& record);
std::vector<ProvideItem> provide_items(const DestPackageRecord& record);
std::vector<ConflictItem> conflict_items(const PkgAudit& audit,
                                         const pkg_harvest_record::PkgHarvestRecord& record);
std::vector<ConflictItem> conflict_items(const DestPackageRecord& record);

// Equal names, or names with the same last path component.
bool relation_names_match(const std::string& left, const std::string& right);

}  // namespace vorn::pkg_audit
