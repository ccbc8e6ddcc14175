#include "vorn/migration_audit/datastruct/target_record_access/wget_home.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/passwd_file.hpp"

namespace vorn::target_record_access {

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "vorn-wget-home-";
const std::string kNetrc = ".netrc";
// wget makes it in its home the first time a host asks for HTTPS alone.
const std::string kHstsDatabase = ".wget-hsts";

// The home wget would take by itself: HOME, else the account's.
std::optional<fs::path> own_home() {
    if (const char* home = std::getenv("HOME")) return fs::path(home);
    if (auto home = runtime::home_of_uid(::getuid())) return fs::path(*home);
    return std::nullopt;
}

// A link in folder to an entry of the user's home; a name the folder holds already (its
// lock file) stays as it is.
void link_entry(const fs::path& target, const fs::path& folder, const std::string& name) {
    const fs::path link = folder / name;
    if (::symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST)
        runtime::raise_os_error(errno, link.string());
}

// A home that cannot be listed has nothing wget could read there either.
void link_own_home(const fs::path& folder) {
    const auto home = own_home();
    if (!home || home->empty()) return;
    std::error_code error;
    const fs::path source = fs::absolute(*home, error);
    if (error) return;
    for (const auto& entry : fs::directory_iterator(source, error)) {
        const std::string name = entry.path().filename().string();
        if (name != kNetrc) link_entry(entry.path(), folder, name);
    }
    link_entry(source / kHstsDatabase, folder, kHstsDatabase);
}

}  // namespace

WgetHome::WgetHome() : folder_(kPrefix) {
    const std::string netrc = folder() + "/" + kNetrc;
    const std::string target = "/proc/self/fd/" + std::to_string(kNetrcDescriptor);
    if (::symlink(target.c_str(), netrc.c_str()) != 0) runtime::raise_os_error(errno, netrc);
    link_own_home(folder());
}

std::vector<std::string> WgetHome::environment() const {
    return {"HOME=" + folder()};
}

int remove_abandoned_wget_homes() noexcept {
    return runtime::remove_abandoned_temporary_folders(kPrefix);
}

}  // namespace vorn::target_record_access
