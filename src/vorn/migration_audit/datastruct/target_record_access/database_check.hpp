#pragma once
#include "vorn/migration_audit/datastruct/target_record_access.hpp"

namespace vorn::target_record_access {

// Raises BaseCustomException naming the repository and the reason when one fetched
// repository (or a local tree as a whole) gave no unpacked primary database; logs a
// warning naming it when it gave no filelists database.
void require_databases(const DestDatabaseOperate& store);

}  // namespace vorn::target_record_access
