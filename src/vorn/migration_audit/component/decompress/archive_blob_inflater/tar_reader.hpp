#pragma once
// Reads the member list of a tar archive, gzip-compressed or plain, without unpacking
// anything: each member's stored name, declared size and kind, in archive order.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorn::archive_blob_inflater {

struct TarMember {
    enum class Kind { regular, directory, other };
    std::string name;
    std::int64_t size = 0;
    Kind kind = Kind::other;
    char type_flag = '0';
};

class TarReader {
  public:
    // Raises runtime::OSError when path cannot be opened.
    explicit TarReader(const std::string& path);
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // The next member; no value at the end of the archive. Damaged, truncated or
    // unrecognised data raises runtime::ValueError.
    std::optional<TarMember> next();

  private:
    // Reads one 512-byte block; false at a clean end of the data before the block.
    bool read_block(unsigned char* block);
    std::string read_payload(std::int64_t size);
    void skip(std::int64_t size);
    std::int64_t pax_number(const std::string& text) const;
    [[noreturn]] void fail(const std::string& why) const;

    std::string path_;
    gzFile file_ = nullptr;
    bool at_start_ = true;
};

}  // namespace vorn::archive_blob_inflater
