/*
 * Keeps names in a vector for their order and a set for membership; append updates both, so
 * contains and append_unique agree.
 */
#include <algorithm>

#include "vorn/migration_audit/datastruct/audit_verdict_record.hpp"

namespace vorn::audit_verdict_record {

bool NameList::append_unique(const std::string& name) {
    if (contains(name)) return false;
    append(name);
    return true;
}

void NameList::append(std::string name) {
    members_.insert(name);
    names_.push_back(std::move(name));
}

void NameList::clear() {
    names_.clear();
    members_.clear();
}

// Only the order changes, so the membership set stays valid without rebuilding.
void NameList::sort() {
    std::sort(names_.begin(), names_.end());
}

Json NameList::to_json() const {
    return Json(names_);
}

}  // namespace vorn::audit_verdict_record
