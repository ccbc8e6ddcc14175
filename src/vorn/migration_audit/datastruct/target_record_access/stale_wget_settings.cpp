/*
 * Clears out leftover wget settings folders from the temporary directory. It first picks entries
 * by name alone: "vorn-" followed by six alphanumerics. Each candidate must then pass further
 * checks: it is a directory owned by the effective user with mode exactly 0700, it holds only
 * "wgetrc", and that file is a regular file with mode exactly 0600 that is older than the given
 * age. A folder that passes has its file unlinked and is then removed with rmdir. Any failed check
 * or failed call skips that entry, and any exception ends the scan and keeps the count reached so
 * far.
 */
#include "vorn/migration_audit/datastruct/target_record_access/stale_wget_settings.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::target_record_access {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderPrefix = "vorn-";
constexpr std::size_t kUniquePart = 6;  // the "XXXXXX" of mkdtemp
constexpr std::string_view kFileName = "wgetrc";

// The length must match exactly, so "vorn-a1B2c3" (11 characters) passes, while "vorn-a1B2c" and
// "vorn-a1B2c3d" fail, and so does "vorn-a1B2c_" because of its underscore.
bool named_like_that_folder(const std::string& name) {
    if (name.size() != kFolderPrefix.size() + kUniquePart || !name.starts_with(kFolderPrefix))
        return false;
    return std::all_of(name.begin() + kFolderPrefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Every permission bit, including setuid, setgid and sticky, must equal the expected mode, so a
// folder with mode 01700 fails where 0700 is required.
bool made_by_us(const struct stat& info, mode_t type, mode_t permissions) {
    return (info.st_mode & S_IFMT) == type && (info.st_mode & 07777) == permissions &&
           info.st_uid == ::geteuid();
}

// Whether the folder's only entry is the settings file.
bool holds_settings_alone(const std::string& folder) {
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error || entry == fs::directory_iterator() || entry->path().filename() != kFileName)
        return false;
    // A second entry after "wgetrc" means the folder holds something else, and it is left alone.
    return ++entry == fs::directory_iterator();
}

bool is_stale_settings_folder(const std::string& folder, std::chrono::seconds age) {
    struct stat info {};
    // lstat does not follow links, so a symlink named like the folder reports S_IFLNK and is
    // rejected rather than judged by its target.
    if (::lstat(folder.c_str(), &info) != 0 || !made_by_us(info, S_IFDIR, 0700)) return false;
    if (!holds_settings_alone(folder)) return false;
    const std::string file = folder + "/" + std::string(kFileName);
    if (::lstat(file.c_str(), &info) != 0 || !made_by_us(info, S_IFREG, 0600)) return false;
    // The comparison is in whole seconds against the file's mtime. With the default two hours
    // (7200 s), a file last changed 7201 s ago is stale and one changed exactly 7200 s ago is not.
    return std::time(nullptr) - info.st_mtime > age.count();
}

}  // namespace

int remove_stale_wget_settings(std::chrono::seconds age) noexcept {
    int removed = 0;
    try {
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (error) return 0;
        for (const auto& entry : fs::directory_iterator(temporary, error)) {
            const std::string name = entry.path().filename().string();
            if (!named_like_that_folder(name)) continue;
            const std::string folder = entry.path().string();
            if (!is_stale_settings_folder(folder, age)) continue;
            const std::string file = folder + "/" + std::string(kFileName);
            // The folder counts only when both the unlink and the rmdir succeed.
            if (::unlink(file.c_str()) == 0 && ::rmdir(folder.c_str()) == 0) ++removed;
        }
    } catch (...) {
        // A leftover that cannot be removed stays; it must not stop the run.
    }
    return removed;
}

}  // namespace vorn::target_record_access
