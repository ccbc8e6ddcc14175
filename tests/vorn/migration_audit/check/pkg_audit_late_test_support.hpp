#pragma once
// An audit over the late steps' repositories, its destination metadata read in place (no
// output tree is made), and small readers of its results.
#include <memory>
#include <string>
#include <vector>

#include "pkg_audit_late_world.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit_test {

inline std::unique_ptr<pkg_audit::PkgAudit> official_audit(
    const pkg_harvest_record::PkgHarvestMap& records, pkg_audit::PkgAuditOptions options = {}) {
    options.src_collect_results = &records;
    auto audit = std::make_unique<pkg_audit::PkgAudit>(std::move(options));
    const std::string official = official_repo().string();
    audit->dest_data.add_source(official, official);
    return audit;
}

// The level of the first error entry with this source and destination; -1 when none.
inline int level_of(const pkg_audit::PkgAudit& audit, const std::string& src,
                    const std::string& dest = "") {
    for (const auto& entry : audit.check_result.error_information)
        if (entry.src_pkg == src && entry.dest_pkg == dest) return entry.level;
    return -1;
}

}  // namespace vorn::pkg_audit_test
