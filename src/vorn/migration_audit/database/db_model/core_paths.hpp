#pragma once
// Stand-in for vorn.migration_audit.database.db_model.core_paths, which the platform
// normally provides: the "files" row class, the same as the destination metadata's own.
#include "vorn/migration_audit/datastruct/model/core_paths.hpp"

namespace vorn::db_model::core_paths {

using vorn::core_paths::CorePaths;

}  // namespace vorn::db_model::core_paths
