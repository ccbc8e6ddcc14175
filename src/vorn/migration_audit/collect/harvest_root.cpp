#include "vorn/migration_audit/collect/harvest_root.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/component/command/run_failure.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/removal_on_signal.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::harvest_root {

namespace {

namespace fs = std::filesystem;
using command::Command;
using logs::LOG;

// Exactly the mode asked for, whatever the process's file-creation mask.
void set_mode(const std::string& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) runtime::raise_os_error(errno, path);
}

}  // namespace

HarvestRoot::HarvestRoot(std::optional<std::string> collect_type) {
    _harvest_rootinfo(collect_type);
}

void HarvestRoot::collect() {
    throw BaseCustomException("This function must be overridden");
}

void HarvestRoot::_harvest_rootinfo(const std::optional<std::string>& collect_kind) {
    collect_type_.add_collect_type(collect_kind);
    std::string os_name = utils::process_local_os_name_centos();
    if (os_name.empty()) os_name = utils::get_os_name_from_etc_os_release();
    collect_type_.add_os_name(os_name);
    const std::string arch = Command::run_single_cmd({"arch"});
    collect_type_.add_arch(runtime::to_lower(runtime::strip(arch)));
}

std::string HarvestRoot::collect_dir() {
    return runtime::path_join(configs::OUTPUT_DIR, configs::COLLECT);
}

std::string HarvestRoot::task_name() const {
    return "collect-" + collect_type_.uuid();
}

std::string HarvestRoot::archive_path() const {
    return runtime::path_join(collect_dir(), task_name() + ".tar.gz");
}

void HarvestRoot::_save_collect_result(const runtime::Json& collect_result,
                                       const std::string& file_name) {
    const std::string task = task_name();
    const std::string collect_path = collect_dir();
    const std::string task_dir = runtime::path_join(collect_path, task);
    const std::string archive = archive_path();
    const bool new_task_dir = !fs::exists(task_dir);
    // A signal that ends the run takes them too, as the error path below does.
    std::optional<runtime::RemovedOnSignal> task_dir_on_signal;
    if (new_task_dir) task_dir_on_signal.emplace(task_dir);
    const runtime::RemovedOnSignal archive_on_signal(archive);
    try {
        if (new_task_dir) {
            fs::create_directories(task_dir);
            set_mode(task_dir, configs::DIR_MODE);
            set_mode(collect_path, configs::DIR_MODE);
        }
        utils::save_data_to_json_file(runtime::path_join(task_dir, "base_info.json"),
                                      collect_type_.to_json());
        utils::save_data_to_json_file(runtime::path_join(task_dir, file_name), collect_result);
        // tar works from the collect directory itself (-C), so every member name begins
        // with the task name while the process keeps its own working directory. Its
        // complaint goes into the error: no log file is open while a collection is made.
        const auto packed = Command::run_single_cmd_status(
            {"tar", "-C", collect_path, "-czf", archive, task}, {.show_error = false});
        if (packed.returncode != 0) {
            throw BaseCustomException("can not pack the collection into " + archive + ": tar " +
                                      command::failure_text(packed));
        }
        set_mode(archive, configs::FILE_MODE);
    } catch (...) {
        // A half-written archive or task directory would pass for a collection.
        std::error_code ignored;
        fs::remove(archive, ignored);
        if (new_task_dir) fs::remove_all(task_dir, ignored);
        throw;
    }
    LOG.info("Collect Success! The Archive file results are saved: " + archive);
}

}  // namespace vorn::harvest_root
