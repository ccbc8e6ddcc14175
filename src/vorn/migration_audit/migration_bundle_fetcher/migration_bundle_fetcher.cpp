#include "vorn/migration_audit/migration_bundle_fetcher/migration_bundle_fetcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "vorn/migration_audit/migration_bundle_fetcher/bundle_fetch_audit.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/command.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/constants.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/deferred_signals.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/system_exit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::migration_bundle_fetcher {

namespace fs = std::filesystem;
using fetcher_command::Command;
using logs::LOG;

namespace {

// An exclusive lock on a file, held while the object lives.
class ExclusiveFileLock {
  public:
    explicit ExclusiveFileLock(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) runtime::raise_os_error(errno, path);
        locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~ExclusiveFileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    bool locked() const { return locked_; }

  private:
    int fd_ = -1;
    bool locked_ = false;
};

// The part of a package file name before its first ".rpm".
std::string name_before_rpm(const std::string& entry) {
    return entry.substr(0, entry.find(".rpm"));
}

struct FileState {
    std::uintmax_t size;
    fs::file_time_type mtime;
    bool operator==(const FileState&) const = default;
};

// The package files in the download directory, with what identifies their content.
std::map<std::string, FileState> package_files(const std::string& download_dir) {
    static const std::regex rpm_file(".*\\.rpm$");
    std::map<std::string, FileState> files;
    for (const auto& entry : fs::directory_iterator(download_dir)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !std::regex_match(name, rpm_file)) continue;
        files.emplace(name, FileState{entry.file_size(), entry.last_write_time()});
    }
    return files;
}

// Whether path names an entry somewhere below folder, links resolved on both sides.
bool lies_inside(const std::string& path, const std::string& folder) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
    const fs::path root = fs::weakly_canonical(fs::absolute(folder), error);
    const auto root_end =
        std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end()).first;
    return root_end == root.end() && resolved != root;
}

// While the object lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run at the next wait
// for a program by unwinding (runtime::SystemExit with 128 + the signal number): the
// program's group is ended on the way. While the repository files move back they are only
// noted, and end the run once the files are back.
class InterruptionEndsTheRun {
  public:
    InterruptionEndsTheRun() { end_the_run_on_signal(); }
    ~InterruptionEndsTheRun() {
        for (const int signum : kSignals) runtime::restore_default_handler(signum);
    }
    InterruptionEndsTheRun(const InterruptionEndsTheRun&) = delete;
    InterruptionEndsTheRun& operator=(const InterruptionEndsTheRun&) = delete;

    // From now on a signal does not cut the move short: it is kept for end_hold().
    void hold() {
        for (const int signum : kSignals) {
            runtime::install_deferred_handler(signum,
                                              [this](int number, void*) { held_ = number; });
        }
    }
    // Ends the run now if a signal came while held; from now on a signal ends it again.
    void end_hold() {
        runtime::dispatch_pending_signals();
        if (held_) throw runtime::SystemExit(128 + held_);
        end_the_run_on_signal();
    }

  private:
    void end_the_run_on_signal() {
        for (const int signum : kSignals) {
            runtime::install_deferred_handler(signum, [this](int number, void*) {
                // A second signal must not cut short the move back that the unwinding
                // leads to.
                hold();
                throw runtime::SystemExit(128 + number);
            });
        }
    }

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    int held_ = 0;
};

// One half of the restore. Never raises an error: the restore runs on the way out of one.
bool restore_step(const std::function<bool()>& step) {
    try {
        if (step()) return true;
        LOG.error("upgrade repo post config failed");
    } catch (const std::exception& error) {
        LOG.error(std::string("upgrade repo post config failed: ") + error.what());
    }
    return false;
}

// The files move back with the signals held, so that the server never keeps half of its
// repositories. The cache refresh that follows may wait on unreachable mirrors for close to
// two hours, so a signal ends it, and the run (runtime::SystemExit): the server is then
// only left with a cache to rebuild.
bool restore_repositories(migration_source_setup::MigrationSourceSetup& source_setup,
                          InterruptionEndsTheRun& interruption) {
    interruption.hold();
    if (!restore_step([&] { return source_setup.put_back_system_files(); })) {
        interruption.end_hold();
        return false;
    }
    try {
        interruption.end_hold();
        return restore_step([&] { return source_setup.refresh_cache_after_restore(); });
    } catch (const runtime::SystemExit&) {
        LOG.error(
            "a signal ended the run after the repository files were put back: the package "
            "manager's cache was not refreshed (yum makecache does it)");
        throw;
    }
}

// A signal that ends the restore after an error ends the run in its place, and the launcher,
// which tells errors, then sees only the signal: the error is told here.
void log_replaced_error(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& replaced) {
        LOG.error(replaced.what());
    } catch (...) {
        // A signal, which the exit status tells.
    }
}

// What the console shows of packages that are not in the download directory.
void report_missing(const std::vector<std::string>& missing, std::size_t planned) {
    LOG.warning(std::to_string(missing.size()) + " of " + std::to_string(planned) +
                " packages were not downloaded: " + runtime::join(missing, ", "));
}

}  // namespace

MigrationBundleFetcher::MigrationBundleFetcher(std::string check_result_path,
                                               std::string database_dir, std::string repo_path,
                                               std::string migration_bundle_fetcher_dir)
    : check_result_path_(std::move(check_result_path)),
      database_dir_(std::move(database_dir)),
      repo_path_(std::move(repo_path)),
      download_dir_(std::move(migration_bundle_fetcher_dir)),
      _upgrade_repo_backup_dir(fetcher_constants::UPGRADE_REPO_BACKUP_DIR),
      _repo_dir(fetcher_constants::REPO_DIR) {}

bool MigrationBundleFetcher::pkg_download() {
    // The switch moves every file of the repository folder into the backup before it
    // copies the upgrade repository file, so a file in that folder would be gone by then.
    if (lies_inside(repo_path_, _repo_dir)) {
        LOG.error("the upgrade repository file " + repo_path_ + " lies in " + _repo_dir +
                  ", which the download moves to " + _upgrade_repo_backup_dir +
                  " before it installs that file; copy it to another folder and name the copy");
        return false;
    }
    // Two downloads at once would move each other's repository backup around.
    const ExclusiveFileLock lock(fetcher_constants::DOWNLOAD_LOCK_FILE);
    if (!lock.locked()) {
        LOG.error("another package download is running");
        return false;
    }
    return locked_pkg_download();
}

bool MigrationBundleFetcher::locked_pkg_download() {
    migration_source_setup::MigrationSourceSetup source_setup(repo_path_);
    // A switch that an earlier run could not undo (kill -9, a power cut) is undone before
    // anything else, so that even a run that stops at its first check leaves the server
    // its own repositories.
    if (fs::exists(fs::symlink_status(_upgrade_repo_backup_dir)) &&
        !source_setup.undo_leftover_switch())
        return false;
    const auto pkg_list = _get_download_pkg_list();
    if (pkg_list.empty()) {
        LOG.error("fail to get download pkg list");
        return false;
    }
    bundle_fetch_audit::BundleFetchAudit space_check(pkg_list, database_dir_, download_dir_);
    if (!space_check.check()) {
        LOG.error("the disk capacity of the package download directory is not enough");
        return false;
    }
    InterruptionEndsTheRun interruption;
    bool downloaded = false;
    try {
        downloaded = _pkg_download(pkg_list, source_setup);
    } catch (...) {
        // An error or a signal: the server gets its own repositories back before it goes on.
        const std::exception_ptr cause = std::current_exception();
        try {
            restore_repositories(source_setup, interruption);
        } catch (const runtime::SystemExit&) {
            log_replaced_error(cause);
            throw;
        }
        throw;
    }
    if (!downloaded) LOG.error("fail to download pkg");
    const bool restored = restore_repositories(source_setup, interruption);
    // A signal after the last program ended still ends the run.
    runtime::dispatch_pending_signals();
    return restored && downloaded;
}

bool MigrationBundleFetcher::_pkg_download(
    const std::vector<std::string>& pkg_list,
    migration_source_setup::MigrationSourceSetup& migration_source_setup_obj) {
    // A backup directory here is the one the undo of a leftover switch emptied.
    if (!fs::exists(fs::symlink_status(_upgrade_repo_backup_dir))) {
        fs::create_directories(_upgrade_repo_backup_dir);
        fs::permissions(_upgrade_repo_backup_dir, static_cast<fs::perms>(configs::DIR_MODE));
    }
    LOG.info("start to install pkg of yum-utils");
    if (Command::run_single_cmd({"yum", "install", "yum-utils", "-y"}, 500).first != 0) {
        LOG.error("install yum-utils cmd execution failed");
        return false;
    }
    if (!migration_source_setup_obj.repo_pre_config()) {
        LOG.error("upgrade repo pre config failed");
        return false;
    }
    LOG.info("start to download pkg");
    std::vector<std::string> pkg_full_name_list;
    for (const auto& entry : pkg_list) {
        std::string name = name_before_rpm(entry);
        if (!name.empty()) pkg_full_name_list.push_back(std::move(name));
    }
    // What the directory held before: a file left by an earlier run counts only when
    // it has the size the repository metadata records for it.
    const auto files_before = fs::is_directory(download_dir_) ? package_files(download_dir_)
                                                              : std::map<std::string, FileState>{};
    std::vector<std::string> failed_pkg_list;
    if (!_do_pkg_download(0, static_cast<long>(pkg_full_name_list.size()) - 1, pkg_full_name_list,
                          failed_pkg_list)) {
        LOG.error("download upgrade pkg failed");
        report_missing(failed_pkg_list, pkg_full_name_list.size());
        return false;
    }
    LOG.debug(runtime::list_repr(failed_pkg_list));
    std::error_code listing_error;
    if (!fs::is_directory(download_dir_, listing_error)) {
        LOG.error(
            "the download directory " + download_dir_ +
            (fs::exists(download_dir_, listing_error) ? " is not a directory" : " does not exist") +
            ": no package was downloaded");
        return false;
    }

    std::vector<std::string> primary_databases;
    std::set<std::string> downloaded;
    for (const auto& [file_name, state] : package_files(download_dir_)) {
        const auto before = files_before.find(file_name);
        if (before != files_before.end() && before->second == state) {
            if (primary_databases.empty()) {
                primary_databases =
                    bundle_fetch_audit::BundleFetchAudit::find_primary_databases(database_dir_);
            }
            const double recorded_kib = bundle_fetch_audit::BundleFetchAudit::_search_pkg_size(
                primary_databases, file_name);
            if (recorded_kib == 0 ||
                static_cast<std::uintmax_t>(recorded_kib * 1024) != state.size) {
                LOG.info(file_name +
                         " was left by an earlier download and does not match the repository");
                continue;
            }
        }
        downloaded.insert(name_before_rpm(file_name));
    }
    std::vector<std::string> missing;
    for (const auto& name :
         std::set<std::string>(pkg_full_name_list.begin(), pkg_full_name_list.end())) {
        if (!downloaded.count(name)) missing.push_back(name);
    }
    if (!missing.empty()) {
        LOG.info("The following packages were not downloaded: \n" +
                 runtime::join(missing, "\xE3\x80\x81"));
        const std::size_t planned =
            std::set<std::string>(pkg_full_name_list.begin(), pkg_full_name_list.end()).size();
        report_missing(missing, planned);
        // The tolerance is for stragglers; a plan of which nothing came is no download.
        if (missing.size() == planned) {
            LOG.error("none of the packages of the plan was downloaded");
            return false;
        }
        if (missing.size() > kMissingPackageLimit) {
            LOG.error("the number of packages that failed to download exceeds the upper limit");
            return false;
        }
    }
    LOG.info("download upgrade pkg success");
    return true;
}

bool MigrationBundleFetcher::_do_pkg_download(long left_index, long right_index,
                                              const std::vector<std::string>& pkg_name_list,
                                              std::vector<std::string>& failed_pkg_list) {
    if (left_index > right_index) return true;
    // The names come from the check result: after "--", none is taken as an option.
    std::vector<std::string> cmd = {"yumdownloader", "--destdir=" + download_dir_, "--"};
    cmd.insert(cmd.end(), pkg_name_list.begin() + left_index,
               pkg_name_list.begin() + right_index + 1);
    const auto [code, output] = Command::run_single_cmd(cmd);
    if (code == 0) return true;
    if (left_index == right_index) {
        LOG.info(runtime::list_repr(cmd) + "> download failed: " + output);
        failed_pkg_list.push_back(pkg_name_list[left_index]);
        if (failed_pkg_list.size() >= kBisectionFailureLimit) {
            LOG.error("the number of packages that failed to download exceeds the upper limit");
            return false;
        }
        return true;
    }
    const long middle_index = (left_index + right_index) / 2;
    const bool lower = _do_pkg_download(left_index, middle_index, pkg_name_list, failed_pkg_list);
    const bool upper =
        _do_pkg_download(middle_index + 1, right_index, pkg_name_list, failed_pkg_list);
    return lower && upper;
}

}  // namespace vorn::migration_bundle_fetcher
