// The upgrade information file: which installed packages stay, which go before and which
// after the upgrade, the swapped release packages and the destination packages available
// only in a lower version, as one compact JSON object.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Writes the text beside the file and renames it into place, so that the file holds the
// whole text or keeps what it held before; the temporary file is removed on failure.
void replace_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    try {
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0660);
        if (fd < 0) runtime::raise_os_error(errno, temporary);
        Stream stream(::fdopen(fd, "w"));
        if (!stream) {
            const int error = errno;
            ::close(fd);
            runtime::raise_os_error(error, temporary);
        }
        if (std::fwrite(text.data(), 1, text.size(), stream.get()) != text.size() ||
            std::fflush(stream.get()) != 0 || ::fsync(::fileno(stream.get())) != 0)
            runtime::raise_os_error(errno, temporary);
        if (std::fclose(stream.release()) != 0) runtime::raise_os_error(errno, temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0) runtime::raise_os_error(errno, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace

void PkgAudit::_extract_and_save_upgrade_info() {
    NameSet low_version_rpm;
    for (const auto& [src_pkg_name, dest_pkg_name] : check_result.dest_low_version_pkg)
        low_version_rpm.add(utils::remove_rpm_after_package_name(dest_pkg_name));
    Json upgrade_info = Json::object();
    upgrade_info["reserved_rpm"] = check_result.src_reserve_pkg.items();
    upgrade_info["deleted_rpm"] = check_result.src_pre_delete_pkg.items();
    upgrade_info["swap_rpm_source"] = {"centos-logos", "centos-release"};
    upgrade_info["swap_rpm_target"] = {"Norvane-logos", "Norvane-release"};
    upgrade_info["low_version_rpm"] = low_version_rpm.items();
    upgrade_info["cleaned_rpm"] = check_result.src_post_delete_pkg.items();

    const std::string file_path = runtime::path_join(output_path, "upgrade-" + job_id + ".json");
    const auto fail = [&file_path](const std::exception& error) {
        LOG.error("Generate json file %s failed, please check your raw data!", file_path);
        return BaseCustomException(error, std::current_exception());
    };
    std::string text;
    try {
        text = runtime::dumps(upgrade_info);
    } catch (const nlohmann::json::exception& error) {
        throw fail(error);
    } catch (const runtime::TypeError& error) {
        throw fail(error);
    } catch (const runtime::ValueError& error) {
        throw fail(error);
    }
    // The file has no blank at all, also none inside a name.
    std::erase(text, ' ');
    try {
        replace_file(file_path, text);
    } catch (const runtime::OSError& error) {
        throw fail(error);
    }
    if (::chmod(file_path.c_str(), configs::FILE_MODE) != 0)
        runtime::raise_os_error(errno, file_path);
    LOG.info("Upgrade results are saved: %s", file_path);
}

}  // namespace vorn::pkg_audit
