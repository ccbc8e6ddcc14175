/*
 * Provides a private folder inside the destination where unpacking happens, created with mkdtemp
 * and removed, with whatever it still holds, when the object goes. tally_tree reports what was
 * actually written: entry count, bytes of regular files, and whether anything other than files and
 * folders appeared. It uses lstat so links are seen as links, not followed. move_into_destination
 * merges the folder's contents into the destination. All walks use an explicit stack instead of
 * recursion.
 */
#include "vorn/migration_audit/component/decompress/archive_blob_inflater/unpacked_tree.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace vorn::archive_blob_inflater {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void raise_for(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

struct stat status_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) raise_for("cannot inspect", path, errno);
    return info;
}

std::vector<fs::path> children_of(const fs::path& folder) {
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(folder)) children.push_back(entry.path());
    return children;
}

}  // namespace

StagingFolder::StagingFolder(const fs::path& destination) : destination_(destination) {
    // The folder is a direct child of the destination, so every later rename stays within one file
    // system.
    std::string pattern = (destination / ".unpacking-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) raise_for("cannot create", pattern, errno);
    path_ = pattern;
}

StagingFolder::~StagingFolder() {
    try {
        remove_tree(path_);
    } catch (const std::exception&) {
        // What cannot be removed stays hidden under its private name; nothing reads it.
    }
}

void StagingFolder::move_into_destination() {
    std::vector<std::pair<fs::path, fs::path>> moves;
    for (const auto& child : children_of(path_))
        moves.emplace_back(child, destination_ / child.filename());
    while (!moves.empty()) {
        const auto [from, to] = std::move(moves.back());
        moves.pop_back();
        struct stat target {};
        const bool exists = ::lstat(to.c_str(), &target) == 0;
        // When both sides are folders, the children are queued rather than the folder renamed,
        // because rename onto a non-empty folder fails. For example, staging/a/b.txt with an
        // existing destination/a becomes the move (staging/a/b.txt, destination/a/b.txt).
        if (exists && S_ISDIR(target.st_mode) && S_ISDIR(status_of(from).st_mode)) {
            for (const auto& child : children_of(from))
                moves.emplace_back(child, to / child.filename());
            continue;
        }
        // A file never replaces an existing folder; the move is refused with EISDIR.
        if (exists && S_ISDIR(target.st_mode)) raise_for("cannot replace a folder", to, EISDIR);
        if (::rename(from.c_str(), to.c_str()) != 0) raise_for("cannot move", from, errno);
    }
}

TreeTally tally_tree(const fs::path& root) {
    TreeTally tally;
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        for (const auto& child : children_of(folder)) {
            const struct stat info = status_of(child);
            ++tally.entries;
            if (S_ISDIR(info.st_mode)) {
                folders.push_back(child);
            } else if (S_ISREG(info.st_mode)) {
                // Only regular files add bytes; folder entries count toward entries but not size.
                tally.bytes += info.st_size;
            } else {
                tally.files_and_folders_only = false;
            }
        }
    }
    return tally;
}

void remove_tree(const fs::path& path) {
    std::vector<fs::path> pending{path};
    while (!pending.empty()) {
        const fs::path current = pending.back();
        struct stat info {};
        // A path already gone (ENOENT) counts as removed.
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) raise_for("cannot remove", current, errno);
            pending.pop_back();
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (::unlink(current.c_str()) != 0) raise_for("cannot remove", current, errno);
            pending.pop_back();
            continue;
        }
        // rmdir is tried first; on ENOTEMPTY or EEXIST the folder stays on the stack under its
        // pushed children and is retried once they are gone.
        if (::rmdir(current.c_str()) == 0) {
            pending.pop_back();
            continue;
        }
        if (errno != ENOTEMPTY && errno != EEXIST) raise_for("cannot remove", current, errno);
        const auto children = children_of(current);
        pending.insert(pending.end(), children.begin(), children.end());
    }
}

}  // namespace vorn::archive_blob_inflater
