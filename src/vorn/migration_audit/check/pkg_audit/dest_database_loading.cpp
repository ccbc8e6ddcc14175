// Loading the destination repositories' metadata and the knowledge base's community
// repository.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/database_check.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

// Where an audit fetches the destination repositories' metadata.
std::string dest_data_path(const std::string& output_debug_path) {
    // Joins the debug path with dest_data; loader and cleanup both call it, so they agree on the
    // folder.
    return runtime::path_join(output_debug_path, "dest_data");
}

}  // namespace

// Passes each entry's dest_data folder under debug_root to empty_abandoned_fetch and counts the
// true results; the error_code overload makes a missing or unreadable root give zero instead of
// throwing.
int PkgAudit::empty_abandoned_fetches(const std::string& debug_root) {
    int emptied = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(debug_root, error)) {
        if (target_record_access::empty_abandoned_fetch(dest_data_path(entry.path().string())))
            ++emptied;
    }
    return emptied;
}

void PkgAudit::_load_dest_database() {
    const std::string dest_data_output_path = dest_data_path(output_debug_path);
    // The folder and the whole debug tree's permissions are set only when the folder is new; this
    // runs before the repository check, so a blank --repo-sources still leaves the folder behind.
    if (!std::filesystem::exists(dest_data_output_path)) {
        runtime::makedirs(dest_data_output_path, configs::DIR_MODE, false);
        utils::recurse_chmod(output_debug_path, configs::DIR_MODE, configs::FILE_MODE);
    }
    if (runtime::strip(repo_sources).empty()) {
        throw BaseCustomException(
            "--repo-sources is missing or empty: the package check needs the destination "
            "repository addresses (http://, https:// or file:///, separated by commas) or a "
            "folder of their downloaded metadata");
    }
    dest_data.add_source(repo_sources, dest_data_output_path);
    target_record_access::require_databases(dest_data);

    // Without a base record or a string arch, the arch component of the community path is empty.
    const std::string arch_name = src_base_info && src_base_info->arch().is_string()
                                      ? src_base_info->arch().get<std::string>()
                                      : "";
    const std::string kzpkgs_source =
        runtime::path_join(configs::DATABASE_PATH, target_os_name, arch_name, configs::KZPKGS);
    if (std::filesystem::exists(kzpkgs_source)) {
        dest_kzpkgs_data.add_source(kzpkgs_source, kzpkgs_source);
    } else {
        LOG.warning("kzpkgs database " + kzpkgs_source + " not exists");
    }
    // A database too large to hold is refused by the name of its repository.
    for (const DestDatabaseOperate* store : {&dest_data, &dest_kzpkgs_data}) {
        for (const auto& [path, url] : store->path_to_url)
            dest_queries.name_source(path, store->repository_of(path));
    }
}

}  // namespace vorn::pkg_audit
