#pragma once
// Why a download program ended short of its file when a bound or the disk ended it: such a
// download is not tried again, and its error says which of them it met.
#include <optional>
#include <string>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/metadata_budget.hpp"

namespace vorn::target_record_access {

// The words that follow "download of <address> " in the error, or nothing when the run
// ended for another reason (a network failure, say), which a further run may overcome.
// Called before the failed run's partial file is removed, since that frees the space.
std::optional<std::string> download_stop(const command::CompletedRun& run,
                                         const DownloadBound& bound, const std::string& program);

}  // namespace vorn::target_record_access
