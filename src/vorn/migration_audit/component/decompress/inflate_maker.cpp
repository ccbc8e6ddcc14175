#include "vorn/migration_audit/component/decompress/inflate_maker.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "vorn/migration_audit/component/decompress/archive_blob_inflater.hpp"
#include "vorn/migration_audit/component/decompress/bwt_blob_inflater.hpp"
#include "vorn/migration_audit/component/decompress/deflate_blob_inflater.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::inflate_maker {

namespace {

using Maker = std::function<std::unique_ptr<root_inflater::RootInflater>()>;

template <typename Extractor>
std::unique_ptr<root_inflater::RootInflater> make() {
    return std::make_unique<Extractor>();
}

// ".tar.gz" comes before ".gz", which it also ends with.
const std::pair<const char*, Maker> kSelection[] = {
    {".tar.gz", make<archive_blob_inflater::ArchiveBlobInflater>},
    {".bz2", make<bwt_blob_inflater::BwtBlobInflater>},
    {".gz", make<deflate_blob_inflater::DeflateBlobInflater>},
};

// Missing parents get the default mode, the folder itself the system's directory mode.
void make_folder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const fs::path parent = fs::path(trimmed).parent_path();
    if (!parent.empty() && !fs::exists(parent)) fs::create_directories(parent);
    if (::mkdir(trimmed.c_str(), configs::DIR_MODE) != 0) {
        const int err = errno;
        struct stat existing {};
        if (err == EEXIST && ::stat(trimmed.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
            return;
        runtime::raise_os_error(err, trimmed);
    }
}

}  // namespace

void InflateMaker::decompress(const std::string& src_file, const std::string& dest_folder) {
    struct stat info {};
    if (::stat(src_file.c_str(), &info) != 0)
        throw BaseCustomException("File " + src_file + " not exists");
    if (::access(src_file.c_str(), R_OK) != 0) {
        throw BaseCustomException("Read " + src_file + " failed, permission denied");
    }
    make_folder(dest_folder);
    for (const auto& [suffix, maker] : kSelection) {
        if (src_file.ends_with(suffix)) {
            maker()->decompress(src_file, dest_folder);
            return;
        }
    }
    throw BaseCustomException("Decompress " + src_file + " failed");
}

}  // namespace vorn::inflate_maker
