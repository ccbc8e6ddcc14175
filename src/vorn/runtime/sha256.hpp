#pragma once
// SHA-256 digests of byte strings and files, written as 64 lower-case hex characters
// the way sha256sum prints them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::runtime {

class Sha256 {
  public:
    Sha256();
    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    // The digest in hex; the object is spent afterwards.
    std::string hexdigest();

  private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t total_bytes_ = 0;
};

std::string sha256_hex(std::string_view data);
// Digest of a file's content; a file that cannot be opened or read raises OSError.
std::string sha256_file(const std::string& path);

}  // namespace vorn::runtime
