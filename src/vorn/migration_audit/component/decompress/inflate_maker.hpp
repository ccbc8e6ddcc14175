#pragma once
// The one entry of archive decompression: picks the extractor by the file's suffix.
#include <string>

namespace vorn::inflate_maker {

class InflateMaker {
  public:
    // Unpacks src_file into dest_folder (created when missing): ".tar.gz" archives,
    // ".bz2" and ".gz" files. Raises BaseCustomException for a missing or unreadable
    // source, an unknown suffix and every refusal of the extractor.
    static void decompress(const std::string& src_file, const std::string& dest_folder);
};

}  // namespace vorn::inflate_maker
