#include "vorn/migration_audit/component/decompress/archive_blob_inflater.hpp"

#include <climits>
#include <cstdint>
#include <filesystem>

#include "vorn/migration_audit/component/decompress/archive_blob_inflater/tar_reader.hpp"
#include "vorn/migration_audit/component/decompress/archive_blob_inflater/unpacked_tree.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::archive_blob_inflater {

namespace fs = std::filesystem;

namespace {

std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Whole path components: "/a/bc" is not inside "/a/b".
bool is_inside(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// Room left in a path for the private unpacking folder's name.
constexpr std::size_t kStagingNameRoom = 32;

}  // namespace

// Archives come from other machines: owners recorded in them are not restored.
ArchiveBlobInflater::ArchiveBlobInflater() {
    cmd = {"tar", "--no-same-owner", "-xf"};
}

void ArchiveBlobInflater::_verify(const std::string& src, const std::string& dest_folder) {
    std::int64_t current_file_size = 0;
    std::int64_t current_file_count = 0;
    const std::int64_t free_size = root_inflater::free_space(dest_folder);
    const std::string dst_ =
        without_trailing_separators(fs::weakly_canonical(dest_folder).string());

    TarReader archive(src);
    while (const auto member = archive.next()) {
        ++current_file_count;
        if (current_file_count > max_file_count) {
            throw BaseCustomException("decompress files count exceeds the maximum");
        }
        // A name too long to be written is refused before it is resolved.
        const fs::path joined = fs::path(dest_folder) / member->name;
        if (joined.native().size() + kStagingNameRoom >= PATH_MAX)
            throw BaseCustomException("decompress files path is illegal.");
        const std::string file_path =
            without_trailing_separators(fs::weakly_canonical(joined).string());
        if (!is_inside(file_path, dst_) || file_path.size() + kStagingNameRoom >= PATH_MAX)
            throw BaseCustomException("decompress files path is illegal.");
        // Links could point anywhere once unpacked, and devices or fifos have no place in
        // a collection archive.
        if (member->kind == TarMember::Kind::other)
            throw BaseCustomException("decompress files type is illegal.");
        current_file_size = member->size > INT64_MAX - current_file_size
                                ? INT64_MAX
                                : current_file_size + member->size;
        if (member->kind == TarMember::Kind::directory) continue;
        check_size(current_file_size, free_size);
    }
}

void ArchiveBlobInflater::decompress(const std::string& src, const std::string& dest_folder) {
    _verify(src, dest_folder);
    std::vector<std::string> cmd_line = cmd;
    cmd_line.push_back(fs::absolute(src).string());
    StagingFolder staging(dest_folder);
    run_inside(cmd_line, staging.path().string(), src);
    // tar may read an archive differently from the check; what it wrote is what counts.
    const TreeTally unpacked = tally_tree(staging.path());
    if (unpacked.entries > max_file_count)
        throw BaseCustomException("decompress files count exceeds the maximum");
    if (!unpacked.files_and_folders_only)
        throw BaseCustomException("decompress files type is illegal.");
    if (unpacked.bytes > max_size)
        throw root_inflater::UnpackTooLarge("decompress files size exceeds the maximum.",
                                            root_inflater::UnpackTooLarge::Bound::max_size,
                                            max_size);
    staging.move_into_destination();
}

}  // namespace vorn::archive_blob_inflater
