#include "vorn/migration_audit/migration_bundle_fetcher/migration_source_setup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "vorn/migration_audit/migration_bundle_fetcher/command.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/constants.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/utils.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::migration_source_setup {

namespace fs = std::filesystem;
using fetcher_command::Command;
using logs::LOG;

namespace {

// Names, in the backup directory, the file the switch puts into the repository directory,
// so that a later run removes that file whatever its own repository file is called. It
// does not end in ".repo": the package manager would not read it even where it stood.
const std::string kSwitchRecord = ".switched-in-repo-file";

void write_durably(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) runtime::raise_os_error(errno, path);
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) runtime::raise_os_error(error ? error : EIO, path);
}

void sync_directory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::optional<std::string> file_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The name a record holds: one line, a plain file name. A record cut short (a power cut
// while it was written) names nothing, and nothing had been copied then.
std::optional<std::string> recorded_name(const std::string& record_path) {
    const auto text = file_content(record_path);
    if (!text) return std::nullopt;
    const std::string& content = *text;
    if (content.empty() || content.back() != '\n') return std::string();
    const std::string name = content.substr(0, content.size() - 1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\n') != std::string::npos || name.find('\0') != std::string::npos)
        return std::string();
    return name;
}

bool same_content(const std::string& left, const std::string& right) {
    if (!fs::is_regular_file(fs::symlink_status(left))) return false;
    const auto left_text = file_content(left);
    return left_text && left_text == file_content(right);
}

}  // namespace

MigrationSourceSetup::MigrationSourceSetup(std::string upgrade_repo_path)
    : upgrade_repo_path_(std::move(upgrade_repo_path)),
      _upgrade_repo_backup_dir(fetcher_constants::UPGRADE_REPO_BACKUP_DIR),
      _repo_dir(fetcher_constants::REPO_DIR) {}

std::string MigrationSourceSetup::upgrade_repo_copy_path() const {
    return runtime::path_join(_repo_dir, runtime::basename(upgrade_repo_path_));
}

std::string MigrationSourceSetup::switch_record_path() const {
    return runtime::path_join(_upgrade_repo_backup_dir, kSwitchRecord);
}

void MigrationSourceSetup::record_switch() {
    write_durably(switch_record_path(), runtime::basename(upgrade_repo_path_) + "\n");
    sync_directory(_upgrade_repo_backup_dir);
}

// The backup holds every entry the repository directory had once a switch has recorded
// itself, so an entry of the recorded name there is the copy. Without a record (a switch
// cut short while it moved the system's files, or one made before switches were recorded)
// a file of this run's name may be a system file not yet moved, so it goes only when it
// holds exactly what this run's repository file holds.
void MigrationSourceSetup::remove_switched_in_copy() const {
    const auto recorded = recorded_name(switch_record_path());
    if (recorded && recorded->empty()) return;
    const std::string copy =
        recorded ? runtime::path_join(_repo_dir, *recorded) : upgrade_repo_copy_path();
    if (!fs::exists(fs::symlink_status(copy))) return;
    if (recorded || same_content(copy, upgrade_repo_path_)) fs::remove(copy);
}

bool MigrationSourceSetup::undo_leftover_switch() {
    LOG.info("start to recover the original repo configuration");
    // The copy goes first: a system repository file of the same name comes back from the
    // backup and must not be deleted after it. The record goes last, once everything is
    // back, so that a run cut short here leaves it for the next one.
    remove_switched_in_copy();
    if (!fetcher_utils::mv_files(_upgrade_repo_backup_dir, _repo_dir, kSwitchRecord)) return false;
    fs::remove(switch_record_path());
    // Only when empty: whatever else stands there now is not the switch's to throw away.
    std::error_code not_empty;
    fs::remove(_upgrade_repo_backup_dir, not_empty);
    return true;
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
    // Before the copy exists: a run killed from here on leaves a record of it.
    record_switch();
    if (!_cp_upgrade_repo()) {
        LOG.error("fail to cp upgrade repo file");
        return false;
    }
    return true;
}

bool MigrationSourceSetup::repo_post_config() {
    return put_back_system_files() && refresh_cache_after_restore();
}

bool MigrationSourceSetup::put_back_system_files() {
    LOG.info("start to recover the original repo configuration");
    LOG.info("start to delete upgrade repo file");
    remove_switched_in_copy();
    LOG.info("start to recover backup repo");
    if (!fetcher_utils::mv_files(_upgrade_repo_backup_dir, _repo_dir, kSwitchRecord)) {
        LOG.error("recover backup repo failed");
        return false;
    }
    LOG.info("start to delete backup dir");
    if (!fs::is_directory(_upgrade_repo_backup_dir)) {
        throw fs::filesystem_error("backup directory is missing", _upgrade_repo_backup_dir,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    fs::remove_all(_upgrade_repo_backup_dir);
    return true;
}

bool MigrationSourceSetup::refresh_cache_after_restore() {
    if (!_exec_yum_clean_and_makecache()) return false;
    LOG.info("recover the original repo configuration successfully");
    return true;
}

}  // namespace vorn::migration_source_setup
