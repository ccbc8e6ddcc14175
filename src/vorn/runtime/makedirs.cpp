/*
 * Creates a directory, first creating its missing parents by recursion on each parent.
 */
#include "vorn/runtime/makedirs.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::runtime {

namespace {

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void makedirs(const std::string& path, mode_t mode, bool exist_ok) {
    // Trailing slashes are removed except from "/" itself, so "a/b/" becomes "a/b".
    const std::string trimmed = path.size() > 1 ? rstrip(path, "/") : path;
    const std::string parent = dirname(trimmed);
    struct stat info {};
    if (!parent.empty() && parent != trimmed && ::stat(parent.c_str(), &info) != 0) {
        // Parents take mode 0777 and accept one that already exists.
        makedirs(parent, 0777, true);
    }
    if (::mkdir(trimmed.c_str(), mode) == 0) return;
    const int err = errno;
    // EEXIST passes only for a directory; an existing file still raises.
    if (err == EEXIST && exist_ok && is_directory(trimmed)) return;
    raise_os_error(err, trimmed);
}

}  // namespace vorn::runtime
