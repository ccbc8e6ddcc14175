#include "vorn/migration_audit/check/fit_audit.hpp"

#include <utility>

namespace vorn::fit_audit {

FitAudit::FitAudit(std::string relationship_files, PkgHarvestMap src_collect_results,
                   HarvestKindRecord src_base_info)
    : relationship_files(std::move(relationship_files)),
      src_collect_results(std::move(src_collect_results)),
      src_base_info(std::move(src_base_info)) {}

// The analyses are not built yet: the check writes nothing.
void FitAudit::run() {}

}  // namespace vorn::fit_audit
