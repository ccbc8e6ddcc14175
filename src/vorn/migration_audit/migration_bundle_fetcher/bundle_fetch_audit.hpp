#pragma once
// Decides whether the download directory has room for the upgrade packages.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::bundle_fetch_audit {

class BundleFetchAudit {
  public:
    // KiB that must remain free in the download directory's file system.
    static constexpr std::int64_t FREE_CAPACITY_LOWER_LIMIT = 5242880;

    BundleFetchAudit(std::vector<std::string> pkg_list, std::string database_dir,
                     std::string migration_bundle_fetcher_dir);

    // Size in KiB from the first database that records the package, 0 when none does.
    static double _search_pkg_size(const std::vector<std::string>& all_primary_db_list,
                                   const std::string& pkg_full_name);
    // Every "*primary.sqlite" below database_dir, at any depth, in walk order.
    static std::vector<std::string> find_primary_databases(const std::string& database_dir);

    bool check();
    std::int64_t all_pkg_capacity_statistics();
    std::int64_t pkg_download_dir_capacity_statistics();

    const std::vector<std::string>& pkg_list() const { return pkg_list_; }
    const std::string& database_dir() const { return database_dir_; }
    const std::string& pkg_download_dir() const { return pkg_download_dir_; }

  private:
    std::vector<std::string> pkg_list_;
    std::string database_dir_;
    std::string pkg_download_dir_;
};

}  // namespace vorn::bundle_fetch_audit
