/*
 * Searches a directory tree depth first for names matching a shell pattern. For each search_tree
 * call, a fresh TreeSearch holds the pattern, a reference to the caller's result vector and the
 * set of directories already entered. walk records the matches of one directory before it descends
 * into any of that directory's subdirectories. It enters them in listing order. A directory that
 * list_directory cannot open raises OSError, and walk catches this so the directory adds nothing.
 */
#include "vorn/migration_audit/datastruct/target_record_access/tree_search.hpp"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

class TreeSearch {
  public:
    TreeSearch(std::string pattern, std::vector<std::string>& found)
        : pattern_(std::move(pattern)), found_(found) {}

    void walk(const std::string& directory) {
        struct stat info {};
        // Linked directories are followed once, so a link loop ends the descent.
        if (::stat(directory.c_str(), &info) != 0 ||
            !visited_.insert({info.st_dev, info.st_ino}).second)
            return;
        std::vector<std::string> subdirectories;
        std::vector<std::string> names;
        try {
            names = list_directory(directory);
        } catch (const runtime::OSError&) {
            return;
        }
        for (const auto& name : names) {
            // readdir never yields an empty name, so front() is defined; hidden entries are
            // neither matched nor entered.
            if (name.front() == '.') continue;
            const std::string path = runtime::path_join(directory, name);
            // With flags 0, a "*" in the pattern can also match a leading dot, so the skip above
            // is what keeps hidden names out of the results.
            if (::fnmatch(pattern_.c_str(), name.c_str(), 0) == 0) found_.push_back(path);
            // A name can both match and be a directory, in which case it is recorded and also
            // entered.
            if (is_directory(path)) subdirectories.push_back(path);
        }
        for (const auto& subdirectory : subdirectories) walk(subdirectory);
    }

  private:
    std::string pattern_;
    // Refers to the caller's vector; in search_tree, the temporary TreeSearch lives only through
    // its walk call.
    std::vector<std::string>& found_;
    std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

std::vector<std::string> search_tree(const std::string& root, const std::string& pattern) {
    std::vector<std::string> found;
    TreeSearch(pattern, found).walk(root);
    return found;
}

std::vector<std::string> list_directory(const std::string& directory) {
    // The handle is closed on every exit, including when readdir stops or an error is raised.
    std::unique_ptr<DIR, DirectoryCloser> handle(::opendir(directory.c_str()));
    if (!handle) runtime::raise_os_error(errno, directory);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace vorn::target_record_access
