#include "vorn/migration_audit/migration_bundle_fetcher/migration_source_setup.hpp"

#include <filesystem>
#include <map>

#include "vorn/migration_audit/migration_bundle_fetcher/command.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/constants.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/utils.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::migration_source_setup {

namespace fs = std::filesystem;
using fetcher_command::Command;
using logs::LOG;

MigrationSourceSetup::MigrationSourceSetup(std::string upgrade_repo_path)
    : upgrade_repo_path_(std::move(upgrade_repo_path)),
      _upgrade_repo_backup_dir(fetcher_constants::UPGRADE_REPO_BACKUP_DIR),
      _repo_dir(fetcher_constants::REPO_DIR) {}

std::string MigrationSourceSetup::upgrade_repo_copy_path() const {
    return runtime::path_join(_repo_dir, runtime::basename(upgrade_repo_path_));
}

bool MigrationSourceSetup::_exec_yum_clean_and_makecache() {
    LOG.info("start to exec yum clean all and yum makecache");
    LOG.info("exec yum clean all cmd");
    if (Command::run_single_cmd({"yum", "clean", "all"}, 600).first != 0) {
        LOG.error("yum clean all cmd execute failed");
        return false;
    }
    static const std::map<int, std::string> ordinal = {{3, "first"}, {2, "second"}, {1, "third"}};
    for (int retry_time = 3; retry_time > 0; --retry_time) {
        if (retry_time == 3) {
            LOG.info("exec yum makecache cmd");
        } else {
            LOG.info("exec yum makecache for the " + ordinal.at(retry_time) + " time");
        }
        if (Command::run_single_cmd({"yum", "makecache"}, 1000 * (4 - retry_time)).first == 0)
            return true;
        LOG.error("The " + ordinal.at(retry_time) + " execution of the yum makecache cmd failed");
    }
    LOG.error("yum makecache cmd execute failed");
    return false;
}

bool MigrationSourceSetup::_backup_repo() {
    LOG.info("start to backup src repo");
    if (!fetcher_utils::mv_files(_repo_dir, _upgrade_repo_backup_dir)) {
        LOG.error("backup cmd execution failed");
        return false;
    }
    return true;
}

bool MigrationSourceSetup::_cp_upgrade_repo() {
    LOG.info("start to cp upgrade repo");
    if (Command::run_single_cmd({"cp", "-f", upgrade_repo_path_, _repo_dir}, 120).first != 0)
        return false;
    return _exec_yum_clean_and_makecache();
}

bool MigrationSourceSetup::repo_pre_config() {
    if (!_backup_repo()) {
        LOG.error("fail to backup repo");
        return false;
    }
    if (!_cp_upgrade_repo()) {
        LOG.error("fail to cp upgrade repo file");
        return false;
    }
    return true;
}

bool MigrationSourceSetup::repo_post_config() {
    LOG.info("start to recover the original repo configuration");
    LOG.info("start to delete upgrade repo file");
    const std::string copy = upgrade_repo_copy_path();
    if (fs::exists(fs::symlink_status(copy))) fs::remove(copy);
    LOG.info("start to recover backup repo");
    if (!fetcher_utils::mv_files(_upgrade_repo_backup_dir, _repo_dir)) {
        LOG.error("recover backup repo failed");
        return false;
    }
    LOG.info("start to delete backup dir");
    if (!fs::is_directory(_upgrade_repo_backup_dir)) {
        throw fs::filesystem_error("backup directory is missing", _upgrade_repo_backup_dir,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    fs::remove_all(_upgrade_repo_backup_dir);
    if (!_exec_yum_clean_and_makecache()) return false;
    LOG.info("recover the original repo configuration successfully");
    return true;
}

}  // namespace vorn::migration_source_setup
