#pragma once
// The one entry of archive decompression: picks the extractor by the file's suffix.
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::inflate_maker {

class InflateMaker {
  public:
    // Unpacks src_file into dest_folder (created when missing): ".tar.gz" archives,
    // ".bz2" and ".gz" files, at most max_size bytes (the extractor's own bound when
    // none is given). Raises BaseCustomException for a missing or unreadable source, an
    // unknown suffix and every refusal of the extractor (root_inflater::UnpackTooLarge
    // for the size).
    static void decompress(const std::string& src_file, const std::string& dest_folder,
                           std::optional<std::int64_t> max_size = std::nullopt);
};

}  // namespace vorn::inflate_maker
