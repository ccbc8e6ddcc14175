/*
 * Path helpers. Three existence and type tests are built on stat, which follows symbolic links.
 * The remaining operations work on the text alone and never touch the file system.
 */
#include "vorn/common/actor/paths.hpp"

#include <sys/stat.h>

#include <vector>

#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

bool stat_path(const std::string& path, struct stat& info) {
    // Any stat failure, not only a missing path, reads as false.
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool path_exists(const std::string& path) {
    struct stat info {};
    return stat_path(path, info);
}

bool is_regular_file(const std::string& path) {
    struct stat info {};
    return stat_path(path, info) && S_ISREG(info.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return stat_path(path, info) && S_ISDIR(info.st_mode);
}

bool is_absolute(std::string_view path) {
    return path.starts_with('/');
}

std::string normalise_path(std::string_view path) {
    std::vector<std::string> kept;
    for (const auto& part : runtime::split(path, "/")) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." removes the previous kept component. In a relative path it is kept when nothing
            // can be removed, so "../a/../.." gives "../..". In an absolute path it is dropped, so
            // "/.." gives "/".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!is_absolute(path)) {
                kept.push_back(part);
            }
            continue;
        }
        kept.push_back(part);
    }
    const std::string joined = runtime::join(kept, "/");
    if (is_absolute(path)) return "/" + joined;
    // An empty relative result becomes ".", e.g. for "a/..".
    return joined.empty() ? "." : joined;
}

std::string first_component(std::string_view normalised) {
    const auto start = normalised.find_first_not_of('/');
    // Empty text or text made only of slashes gives "/".
    if (start == std::string_view::npos) return "/";
    const auto end = normalised.find('/', start);
    // With no further slash, substr with npos takes the rest of the text.
    return "/" +
           std::string(normalised.substr(start, end == std::string_view::npos ? end : end - start));
}

std::string parent_directory(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    // The slash is kept so that "/a" gives "/"; trailing slashes are then removed, so "a//b" gives
    // "a".
    const std::string head(path.substr(0, slash + 1));
    const std::string trimmed = runtime::rstrip(head, "/");
    return trimmed.empty() ? head : trimmed;
}

}  // namespace vorn::actor
