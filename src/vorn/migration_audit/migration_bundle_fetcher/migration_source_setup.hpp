#pragma once
// Points the package manager at the upgrade repository for the time of the download and
// puts the system's own repository files back afterwards.
#include <string>

namespace vorn::migration_source_setup {

class MigrationSourceSetup {
  public:
    explicit MigrationSourceSetup(std::string upgrade_repo_path);

    // Moves the system's repository files to the backup directory, records there which
    // file it puts in their place, copies the upgrade repository file in and rebuilds the
    // metadata cache.
    bool repo_pre_config();
    // Deletes the copy, moves the system's files back, removes the backup directory and
    // rebuilds the cache.
    bool repo_post_config();
    // The two halves of repo_post_config, for a caller that must not let the move of the
    // files be cut short and may let the cache rebuild that follows be.
    bool put_back_system_files();
    bool refresh_cache_after_restore();
    // Takes back a switch an earlier run left in place (the backup directory exists): the
    // file it put in (named by its record) goes, the system's files come back and the
    // emptied backup directory goes. False when they could not all be moved back.
    bool undo_leftover_switch();

    bool _backup_repo();
    bool _cp_upgrade_repo();
    static bool _exec_yum_clean_and_makecache();

    const std::string& upgrade_repo_path() const { return upgrade_repo_path_; }

  private:
    std::string upgrade_repo_copy_path() const;
    std::string switch_record_path() const;
    void record_switch();
    void remove_switched_in_copy() const;

    std::string upgrade_repo_path_;
    std::string _upgrade_repo_backup_dir;
    std::string _repo_dir;
};

}  // namespace vorn::migration_source_setup
