#include "vorn/migration_audit/check/device_fit_audit.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::device_fit_audit {

namespace fs = std::filesystem;
using logs::LOG;

namespace {
// Creates the missing levels of path, each with DIR_MODE whatever the umask.
void make_result_dirs(const fs::path& path) {
    if (fs::exists(path)) return;
    if (path.has_parent_path() && path.parent_path() != path) make_result_dirs(path.parent_path());
    if (::mkdir(path.c_str(), configs::DIR_MODE) != 0) {
        if (errno == EEXIST) return;  // made meanwhile by someone else: left as it is
        runtime::raise_os_error(errno, path);
    }
    if (::chmod(path.c_str(), configs::DIR_MODE) != 0) runtime::raise_os_error(errno, path);
}
// The identifier comes from the collection's base_info.json, possibly from another
// server's archive: it must not lead the result out of the run's directory.
std::string checked_run_identifier(std::string uuid) {
    if (uuid.find('/') != std::string::npos || uuid == "." || uuid == "..") {
        throw BaseCustomException("invalid run identifier: " + uuid);
    }
    return uuid;
}
}  // namespace

DeviceFitAudit::DeviceFitAudit(HardwareConfigData src_collect_results, std::string uuid)
    : src_collect_results(std::move(src_collect_results)),
      src_base_uuid(checked_run_identifier(std::move(uuid))),
      output_path(
          runtime::path_join(configs::OUTPUT_DIR, configs::MIGRATION_AUDIT, src_base_uuid)) {}

void DeviceFitAudit::run() {
    const std::string product_name = _hardware_summary();
    const auto new_pci = _hardware_count_info(product_name);
    _hardware_compat_table(new_pci);
    _write_result();
}

void DeviceFitAudit::_write_result() {
    make_result_dirs(output_path);
    const std::string result_path =
        runtime::path_join(output_path, "hw_compat-" + src_base_uuid + ".json");
    utils::save_data_to_json_file(result_path, device_fit_record.to_json());
    LOG.info("Check results are saved: %s", result_path);
    LOG.info("Check finished!");
}

}  // namespace vorn::device_fit_audit
