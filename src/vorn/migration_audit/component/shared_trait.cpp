/*
 * Holds the process-wide SharedTrait and fills it from a run's distribution pair and architecture.
 * set_config stores the names, derives the four repository database paths and the pair directory
 * under the database root, and then reports whether all of them exist. set_hardware_config
 * replaces only the target name. The instance is a function-local static, and the global reference
 * binds to it.
 */
#include "vorn/migration_audit/component/shared_trait.hpp"

#include <sys/stat.h>

#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::shared_trait {

namespace {
SharedTrait& instance() {
    // Constructed on the first call and shared by every later one.
    static SharedTrait trait;
    return trait;
}
}  // namespace

SharedTrait& shared_trait = instance();

bool SharedTrait::_check_paths(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        struct stat info;
        // An empty path counts as missing, even before stat is tried.
        if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    }
    return true;
}

bool SharedTrait::set_config(const std::string& src_os_name_, const std::string& target_os_name_,
                             const std::string& os_arch_, bool batch_) {
    src_os_name = src_os_name_;
    target_os_name = target_os_name_;
    os_arch = os_arch_;
    batch = batch_;
    // Each path is stored as soon as it is known, so a failing lookup leaves the
    // earlier ones in place.
    src_os_primary_path = utils::get_db_path(src_os_name, os_arch, "primary");
    target_os_primary_path = utils::get_db_path(target_os_name, os_arch, "primary");
    src_os_filelists_path = utils::get_db_path(src_os_name, os_arch, "filelists");
    target_os_filelists_path = utils::get_db_path(target_os_name, os_arch, "filelists");
    // For example, source "a" and target "b" give DATABASE_PATH/a-b.
    source_file_dir =
        runtime::path_join(configs::DATABASE_PATH, src_os_name + "-" + target_os_name);
    // The check stops at the first missing path, so the order only decides which path is examined
    // first.
    return _check_paths({src_os_primary_path, target_os_primary_path, source_file_dir,
                         src_os_filelists_path, target_os_filelists_path});
}

void SharedTrait::set_hardware_config(const std::string& target_os_name_) {
    // Only the target name changes. The derived paths keep the values from the last set_config.
    target_os_name = target_os_name_;
}

}  // namespace vorn::shared_trait
