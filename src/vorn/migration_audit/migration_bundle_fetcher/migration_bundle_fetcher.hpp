#pragma once
// Downloads the destination packages the upgrade check selected into a directory, with
// the package manager pointed at the upgrade repository for the time of the download.
#include <string>
#include <vector>

#include "vorn/migration_audit/migration_bundle_fetcher/migration_source_setup.hpp"

namespace vorn::migration_bundle_fetcher {

class MigrationBundleFetcher {
  public:
    // Single packages that may fail inside the bisection, and packages that may be
    // missing from the download directory afterwards.
    static constexpr std::size_t kBisectionFailureLimit = 20;
    static constexpr std::size_t kMissingPackageLimit = 30;

    MigrationBundleFetcher(std::string check_result_path, std::string database_dir,
                           std::string repo_path, std::string migration_bundle_fetcher_dir);

    // True when the packages are in the download directory (within the limits) and the
    // repository configuration is back as it was.
    bool pkg_download();

    bool _pkg_download(const std::vector<std::string>& pkg_list,
                       migration_source_setup::MigrationSourceSetup& migration_source_setup_obj);
    bool _do_pkg_download(long left_index, long right_index,
                          const std::vector<std::string>& pkg_name_list,
                          std::vector<std::string>& failed_pkg_list);
    std::vector<std::string> _get_download_pkg_list() const;

    const std::string& check_result_path() const { return check_result_path_; }
    const std::string& download_dir() const { return download_dir_; }

  private:
    bool locked_pkg_download();

    std::string check_result_path_;
    std::string database_dir_;
    std::string repo_path_;
    std::string download_dir_;
    std::string _upgrade_repo_backup_dir;
    std::string _repo_dir;
};

}  // namespace vorn::migration_bundle_fetcher
