#pragma once
#include "vorn/migration_audit/datastruct/target_record_access.hpp"

namespace vorn::target_record_access {

// Raises BaseCustomException naming the repository and the reason when one fetched
// repository (or a local tree as a whole) gave no unpacked primary database; logs a
// warning naming it when it gave no filelists database.
// A local tree's databases must also pass refuse_unsafe_database.
void require_databases(const DestDatabaseOperate& store);

// Raises BaseCustomException "<repository>: <file name> is refused: <why>" when the
// database at path must not be read (see runtime::sql::untrusted_schema_fault).
void refuse_unsafe_database(const std::string& repository, const std::string& path);

}  // namespace vorn::target_record_access
