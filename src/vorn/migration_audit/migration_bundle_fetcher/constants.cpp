/*
 * Fixed locations of the repository folder, its backup during a switch, and the download lock.
 */
#include "vorn/migration_audit/migration_bundle_fetcher/constants.hpp"

namespace vorn::fetcher_constants {

const std::string REPO_DIR = "/etc/yum.repos.d";
const std::string UPGRADE_REPO_BACKUP_DIR = "/etc/yum.repos.d-upgrade-backup";
const std::string DOWNLOAD_LOCK_FILE = "/opt/q7Norvane-upgrade/pkg-download.lock";

}  // namespace vorn::fetcher_constants
