/*
 * Builds the facade's knowledge-base paths and manages them. _set_db_path joins
 * configs::DATABASE_PATH with the run's source and destination names and architecture from
 * shared_trait. check recomputes the paths and stops at the first one that is missing. close
 * releases the engines that table_store_link caches for the SQLite files. Until check runs, every
 * path stays empty and close has nothing to release.
 */
#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"

#include <filesystem>

#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::host_store_broker {

using runtime::path_join;
using shared_trait::shared_trait;

void HostStoreBroker::_set_db_path() {
    const std::string& p = configs::DATABASE_PATH;
    const std::string& s = shared_trait.src_os_name;
    const std::string& t = shared_trait.target_os_name;
    const std::string& a = shared_trait.os_arch;
    // With source "a", destination "b" and arch "x86_64", pair is "a-b" and
    // double_os_src_target_path becomes DATABASE_PATH/a-b/x86_64/a-b.sqlite.
    const std::string pair = s + "-" + t;
    // The per-distribution JSON files and the JDK data have no architecture level, while every
    // SQLite file sits under one.
    src_os_json_path = path_join(p, s, s + ".json");
    target_os_json_path = path_join(p, t, t + ".json");
    src_os_filelists_path = path_join(p, s, a, "filelists", "filelists.sqlite");
    src_os_primary_path = path_join(p, s, a, "primary", "primary.sqlite");
    target_os_filelists_path = path_join(p, t, a, "filelists", "filelists.sqlite");
    target_os_primary_path = path_join(p, t, a, "primary", "primary.sqlite");
    const std::string double_os_path_prefix = path_join(p, pair);
    double_os_json_path = path_join(double_os_path_prefix, pair + ".json");
    double_os_src_path = path_join(double_os_path_prefix, a, s + ".sqlite");
    double_os_target_path = path_join(double_os_path_prefix, a, t + ".sqlite");
    double_os_src_target_path = path_join(double_os_path_prefix, a, pair + ".sqlite");
    jdk_api_data_path = path_join(double_os_path_prefix, "jdk", "jdk_api_data.json");
}

void HostStoreBroker::check() {
    _set_db_path();
    for (const auto* path :
         {&src_os_json_path, &target_os_json_path, &double_os_json_path, &src_os_filelists_path,
          &src_os_primary_path, &target_os_filelists_path, &target_os_primary_path,
          &double_os_src_path, &double_os_target_path, &double_os_src_target_path,
          &jdk_api_data_path}) {
        std::error_code error;
        // Follows links: a dangling link, or a path that cannot be examined, is missing.
        if (!std::filesystem::exists(**path, error) || error) {
            throw BaseCustomException(**path + " is not exist");
        }
    }
}

// The JSON paths are not SQLite databases, so only the seven SQLite paths are released.
void HostStoreBroker::close() {
    for (const auto* path :
         {&src_os_filelists_path, &src_os_primary_path, &target_os_filelists_path,
          &target_os_primary_path, &double_os_src_path, &double_os_target_path,
          &double_os_src_target_path}) {
        // An absent path has no engine to release.
        if (*path) table_store_link::TableStoreLink::close(**path);
    }
}

}  // namespace vorn::host_store_broker
