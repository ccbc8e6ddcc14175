#pragma once
// Stand-in for vorn.migration_audit.migration_bundle_fetcher.constants, which the
// platform normally provides.
#include <string>

namespace vorn::fetcher_constants {

// The package manager's repository configuration directory.
extern const std::string REPO_DIR;
// Where the system's repository files wait during a switch. It lies outside REPO_DIR
// so the package manager never reads the backed-up files.
extern const std::string UPGRADE_REPO_BACKUP_DIR;
// Held for the whole download so that two downloads never share the backup.
extern const std::string DOWNLOAD_LOCK_FILE;

}  // namespace vorn::fetcher_constants
