/*
 * Creates and owns the process's private temporary folder under WORK_DIR, and builds time-stamped
 * output paths for reports. make_temp_folder draws a random "_tmp_<8 symbols>_" name and relies on
 * mkdir refusing existing entries, then wraps the folder in a TemporaryFolder. The destructor
 * removes the tree only in the process that loaded this code. RouteBuilder keeps one such folder
 * as a function-local static made on first call. Operating-system errors surface as
 * BaseCustomException carrying the original error as cause.
 */
#include "vorn/migration_audit/tool/route_builder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::route_builder {

namespace fs = std::filesystem;

namespace {
// Captured at static initialization, so it names the loading process; a forked child inherits this
// value but reports a different getpid().
const pid_t creator_pid = ::getpid();
const std::string kTempPrefix = "_tmp_";

// Calls raise_os_error only to obtain its typed exception, then rethrows it as BaseCustomException
// with the operating-system error kept as the nested cause.
[[noreturn]] void raise_converted(int err, const std::string& path) {
    try {
        runtime::raise_os_error(err, path);
    } catch (const runtime::OSError& caught) {
        throw BaseCustomException(caught, std::current_exception());
    }
}

std::string random_part() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    unsigned char bytes[8];
    // Not getrandom(2) itself: kernels before 3.17 lack it, and glibc's arc4random falls
    // back to /dev/urandom there.
    ::arc4random_buf(bytes, sizeof bytes);
    std::string part;
    // sizeof kAlphabet - 1 drops the terminating NUL, leaving 37 symbols; each random byte picks
    // one by remainder.
    for (unsigned char byte : bytes) part += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return part;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // Fourteen digits, year down to second, in local time; two reports of one input within the
    // same second get the same folder name.
    std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &local);
    return buffer;
}
}  // namespace

TemporaryFolder::~TemporaryFolder() {
    // A forked child that exits must not take the parent's folder with it.
    if (::getpid() != creator_pid) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::unique_ptr<TemporaryFolder> make_temp_folder() {
    std::error_code ec;
    // symlink_status makes a dangling symlink count as existing, so it is not replaced; passing ec
    // keeps the check from throwing.
    if (!fs::exists(fs::symlink_status(configs::WORK_DIR, ec))) {
        fs::create_directories(configs::WORK_DIR, ec);
        if (ec) raise_converted(ec.value(), configs::WORK_DIR);
    }
    // mkdir fails rather than reuse an existing entry, so a name is only ever ours.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            runtime::path_join(configs::WORK_DIR, kTempPrefix + random_part() + "_");
        // The mode given to mkdir is reduced by the umask; the chmod that follows sets 0700
        // exactly.
        if (::mkdir(path.c_str(), 0700) == 0) {
            ::chmod(path.c_str(), 0700);
            return std::make_unique<TemporaryFolder>(path);
        }
        // Only a name clash leads to another try; any other mkdir error stops the loop at once.
        if (errno != EEXIST) raise_converted(errno, path);
    }
    // After 100 clashing names in a row, the clash itself is what gets reported.
    raise_converted(EEXIST, configs::WORK_DIR);
}

int remove_abandoned_temp_folders() {
    return runtime::remove_abandoned_folders(configs::WORK_DIR, kTempPrefix);
}

const TemporaryFolder& RouteBuilder::data_dir_obj() {
    // A function-local static: initialized once even under concurrent first calls, and destroyed
    // at normal exit, which removes the folder.
    static const std::unique_ptr<TemporaryFolder> folder = make_temp_folder();
    return *folder;
}

const std::string& RouteBuilder::data_dir() {
    return data_dir_obj().path();
}

std::string RouteBuilder::compose_html_path(const std::string& input_name,
                                            const std::string& output_type,
                                            const std::string& suffix,
                                            const std::string& batch_time) {
    // For example, input "app" with output_type "html" and no batch gives OUTPUT_DIR/html/app-<14
    // digits>/app.html.
    const std::string folder_name = input_name + "-" + timestamp();
    const std::string output_path =
        batch_time.empty()
            ? runtime::path_join(configs::OUTPUT_DIR, output_type, folder_name)
            : runtime::path_join(configs::OUTPUT_DIR, output_type, batch_time, folder_name);
    if (!fs::exists(output_path)) fs::create_directories(output_path);
    return runtime::path_join(output_path, input_name + suffix);
}

}  // namespace vorn::route_builder
