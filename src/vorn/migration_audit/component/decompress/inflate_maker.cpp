/*
 * Picks and runs an extractor for a compressed file by its suffix. decompress checks that the
 * source can be stat'ed and read, creates the destination, and walks kSelection in order. It
 * builds the first extractor whose suffix matches, lowers that extractor's max_size to the
 * caller's bound, and lets it unpack. The order of kSelection matters because each test is a plain
 * suffix match.
 */
#include "vorn/migration_audit/component/decompress/inflate_maker.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "vorn/migration_audit/component/decompress/archive_blob_inflater.hpp"
#include "vorn/migration_audit/component/decompress/bwt_blob_inflater.hpp"
#include "vorn/migration_audit/component/decompress/deflate_blob_inflater.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/makedirs.hpp"

namespace vorn::inflate_maker {

namespace {

using Maker = std::function<std::unique_ptr<root_inflater::RootInflater>()>;

// Each call builds a fresh extractor, so a bound set on one never carries over to the next.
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

}  // namespace

void InflateMaker::decompress(const std::string& src_file, const std::string& dest_folder,
                              std::optional<std::int64_t> max_size) {
    struct stat info {};
    // Any stat failure, not only a missing file, is reported as "not exists".
    if (::stat(src_file.c_str(), &info) != 0)
        throw BaseCustomException("File " + src_file + " not exists");
    if (::access(src_file.c_str(), R_OK) != 0) {
        throw BaseCustomException("Read " + src_file + " failed, permission denied");
    }
    // The folder is created before the suffix is checked, so even an unknown suffix leaves it in
    // place.
    runtime::makedirs(dest_folder, configs::DIR_MODE, true);
    for (const auto& [suffix, maker] : kSelection) {
        if (src_file.ends_with(suffix)) {
            const auto extractor = maker();
            // The caller can only lower the bound. With an extractor bound of 1000, a max_size of
            // 5000 keeps 1000 and a max_size of 500 applies 500.
            if (max_size) extractor->max_size = std::min(extractor->max_size, *max_size);
            extractor->decompress(src_file, dest_folder);
            return;
        }
    }
    // No suffix matched.
    throw BaseCustomException("Decompress " + src_file + " failed");
}

}  // namespace vorn::inflate_maker
