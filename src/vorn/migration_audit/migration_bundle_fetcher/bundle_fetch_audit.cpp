/*
 * Estimates whether the download directory has room for the upgrade packages. check() adds up the
 * sizes the primary SQLite databases below database_dir record for each package, asks df for the
 * free space of the download directory's nearest existing ancestor, and passes only when at least
 * FREE_CAPACITY_LOWER_LIMIT KiB would remain afterwards. Both figures are in KiB.
 */
#include "vorn/migration_audit/migration_bundle_fetcher/bundle_fetch_audit.hpp"

#include <filesystem>

#include "vorn/migration_audit/datastruct/table_store_access.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/command.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::bundle_fetch_audit {

namespace fs = std::filesystem;
using logs::LOG;

BundleFetchAudit::BundleFetchAudit(std::vector<std::string> pkg_list, std::string database_dir,
                                   std::string migration_bundle_fetcher_dir)
    : pkg_list_(std::move(pkg_list)),
      database_dir_(std::move(database_dir)),
      pkg_download_dir_(std::move(migration_bundle_fetcher_dir)) {}

std::vector<std::string> BundleFetchAudit::find_primary_databases(const std::string& database_dir) {
    std::vector<std::string> found;
    const auto matches = [](const fs::path& p) {
        return p.filename().string().ends_with("primary.sqlite");
    };
    // Unreadable directories are skipped, not fatal, and a name only has to end in
    // "primary.sqlite" to count.
    for (const auto& entry : fs::recursive_directory_iterator(
             database_dir, fs::directory_options::skip_permission_denied)) {
        if (matches(entry.path())) found.push_back(fs::absolute(entry.path()).string());
    }
    return found;
}

double BundleFetchAudit::_search_pkg_size(const std::vector<std::string>& all_primary_db_list,
                                          const std::string& pkg_full_name) {
    for (const auto& db_path : all_primary_db_list) {
        try {
            const auto size = table_store_access::SqliteDatabaseOp::find_pkg_size_by_location_href(
                fs::absolute(db_path).string(), pkg_full_name);
            // A recorded size of 0 counts as no record, and a database that raises is logged and
            // skipped, so 0 comes back only when no database gives a size.
            if (size && *size != 0) return *size;
        } catch (const std::exception& e) {
            LOG.error(e.what());
        }
    }
    return 0;
}

bool BundleFetchAudit::check() {
    LOG.info(
        "start to check whether the disk capacity of the package download directory is enough");
    const std::int64_t pkg_size_sum = all_pkg_capacity_statistics();
    const std::int64_t free_disk_size = pkg_download_dir_capacity_statistics();
    // Example: 6,000,000 KiB free and 1,000,000 KiB of packages leave 5,000,000, below the
    // 5,242,880 limit, so the check fails.
    if (free_disk_size - pkg_size_sum < FREE_CAPACITY_LOWER_LIMIT) {
        LOG.error("the capacity of " + pkg_download_dir_ + " is not enough");
        return false;
    }
    LOG.info("the disk capacity of the package download directory is enough");
    return true;
}

std::int64_t BundleFetchAudit::all_pkg_capacity_statistics() {
    LOG.info("start to count all pkg size");
    LOG.info("get all primary db path");
    if (!fs::exists(database_dir_)) {
        throw BaseCustomException("sqlite database dir " + database_dir_ + " is not exists");
    }
    const auto all_primary_db_list = find_primary_databases(database_dir_);
    double pkg_size_sum = 0;
    for (const auto& name : pkg_list_) {
        const double pkg_size = _search_pkg_size(all_primary_db_list, name);
        // A package that no database records adds nothing, so the sum can fall short of the real
        // download.
        if (pkg_size == 0) {
            LOG.info("can't find pkg of " + name + " in database");
            continue;
        }
        pkg_size_sum += pkg_size;
    }
    const auto total = static_cast<std::int64_t>(pkg_size_sum);
    LOG.info("all pkg total size is " + std::to_string(total) + "K");
    return total;
}

std::int64_t BundleFetchAudit::pkg_download_dir_capacity_statistics() {
    LOG.info("start to count pkg download dir free disk capacity");
    std::string candidate = pkg_download_dir_;
    std::string count_dir = "/";
    // df needs a path that exists, so this climbs to the nearest existing ancestor: for a missing
    // /data/new/pkgs with /data present, /data/new and then /data are tried. A trailing slash is
    // dropped first so that each pass moves up one directory; a relative path is taken from the
    // working directory, and an empty parent becomes "/".
    while (candidate != "/") {
        if (fs::exists(candidate)) {
            count_dir = candidate;
            break;
        }
        LOG.info(candidate + " is not exists");
        fs::path absolute = fs::absolute(candidate).lexically_normal();
        if (!absolute.has_filename()) absolute = absolute.parent_path();
        candidate = absolute.parent_path().string();
        if (candidate.empty()) candidate = "/";
    }
    const std::vector<std::string> df_cmd = {"df", "-k", count_dir};
    LOG.info("df_cmd is: " + runtime::list_repr(df_cmd));
    const std::string output = fetcher_command::Command::run_single_cmd(df_cmd, 120).second;
    const auto lines = runtime::splitlines(output);
    if (lines.empty()) throw runtime::ValueError("df printed nothing for " + count_dir);
    // The output holds standard output then standard error, so the last line must carry df's
    // figures; its fourth field is the available KiB.
    const auto fields = runtime::split(lines.back());
    if (fields.size() < 4) throw runtime::ValueError("unexpected df output: " + lines.back());
    std::size_t used = 0;
    // The whole field must be a number: "123abc" raises ValueError, and a non-numeric field makes
    // stoll throw.
    const std::int64_t free_size = std::stoll(fields[3], &used);
    if (used != fields[3].size())
        throw runtime::ValueError("unexpected df output: " + lines.back());
    LOG.info("the available capacity of " + count_dir + " is " + std::to_string(free_size) + "k");
    return free_size;
}

}  // namespace vorn::bundle_fetch_audit
