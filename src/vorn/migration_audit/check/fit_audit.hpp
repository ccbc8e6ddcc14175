#pragma once
// The business-software compatibility check: judges every item of the compatibility
// collection against the destination distribution, writes one report per item and marks
// the incompatible packages in the user's relationship files.
#include <string>

#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

namespace vorn::fit_audit {

using harvest_kind_record::HarvestKindRecord;
using pkg_harvest_record::PkgHarvestMap;

class FitAudit {
  public:
    FitAudit(std::string relationship_files, PkgHarvestMap src_collect_results,
             HarvestKindRecord src_base_info);

    void run();

    std::string relationship_files;
    PkgHarvestMap src_collect_results;
    HarvestKindRecord src_base_info;
};

}  // namespace vorn::fit_audit
