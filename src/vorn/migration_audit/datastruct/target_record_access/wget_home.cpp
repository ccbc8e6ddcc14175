#include "vorn/migration_audit/datastruct/target_record_access/wget_home.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/passwd_file.hpp"

namespace vorn::target_record_access {

namespace {

const std::string kPrefix = "vorn-wget-home-";

// The home wget would take by itself: HOME, else the account's.
std::optional<std::string> own_home() {
    if (const char* home = std::getenv("HOME")) return std::string(home);
    return runtime::home_of_uid(::getuid());
}

}  // namespace

WgetHome::WgetHome() : folder_(kPrefix) {
    const std::string netrc = folder() + "/.netrc";
    const std::string target = "/proc/self/fd/" + std::to_string(kNetrcDescriptor);
    if (::symlink(target.c_str(), netrc.c_str()) != 0) runtime::raise_os_error(errno, netrc);
}

std::vector<std::string> WgetHome::environment() const {
    std::vector<std::string> entries{"HOME=" + folder()};
    if (std::getenv("WGETRC")) return entries;
    const auto home = own_home();
    struct stat info {};
    // wget ends at once when WGETRC names no file.
    if (home && ::stat((*home + "/.wgetrc").c_str(), &info) == 0)
        entries.push_back("WGETRC=" + *home + "/.wgetrc");
    return entries;
}

int remove_abandoned_wget_homes() noexcept {
    return runtime::remove_abandoned_temporary_folders(kPrefix);
}

}  // namespace vorn::target_record_access
