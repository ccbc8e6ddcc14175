#pragma once
// The base of every extractor: the unpacking limits, the unpacking program's command
// line and the flow "check first, then unpack inside the destination directory".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::root_inflater {

// The refusal of an unpacking that would exceed max_size or the free space: callers that
// set a bound of their own tell it apart from a damaged file, and can say which bound it
// met.
class UnpackTooLarge : public BaseCustomException {
  public:
    enum class Bound { max_size, free_space };
    UnpackTooLarge(const std::string& message, Bound bound, std::int64_t limit)
        : BaseCustomException(message), bound(bound), limit(limit) {}

    Bound bound;
    std::int64_t limit;  // the bytes that bound allowed
};

// The unpacked bytes of one compressed file, in order.
class UnpackedStream {
  public:
    virtual ~UnpackedStream() = default;
    // Fills buffer unless the data ends first; 0 at the end of the data.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

class RootInflater {
  public:
    RootInflater();
    virtual ~RootInflater();

    // Runs _verify, then cmd followed by src with dest_folder as the working directory,
    // which is restored afterwards however the program ends.
    virtual void decompress(const std::string& src, const std::string& dest_folder);
    // Raises BaseCustomException when src must not be unpacked into dest_folder.
    virtual void _verify(const std::string& src, const std::string& dest_folder);

    std::int64_t max_file_count;
    std::int64_t max_size;
    std::vector<std::string> cmd;

  protected:
    // The flow of the single-stream extractors: copy src into dest_folder unless it lies
    // there already, then unpack src once into dest_folder under its name without
    // `suffix`, measuring while unpacking (the same bounds and messages as
    // verify_stream_size), and remove the packed file from dest_folder as the unpacking
    // programs do. The unpacked file appears whole or not at all.
    void decompress_single_stream(const std::string& src, const std::string& dest_folder,
                                  const std::string& suffix,
                                  const std::function<std::unique_ptr<UnpackedStream>()>& open);
    // Measures the unpacked size in chunks of 1024 bytes, each counted whole, and stops at
    // the first chunk over a bound.
    void verify_stream_size(const std::string& dest_folder, UnpackedStream& stream) const;
    // Runs cmd_line with dest_folder as the working directory and restores the previous
    // one. A program that ends with a non-zero status has left partial or no data, so it
    // raises "Decompress <src> failed".
    void run_inside(const std::vector<std::string>& cmd_line, const std::string& dest_folder,
                    const std::string& src) const;
    // Raises the size messages when total exceeds max_size or else free_size.
    void check_size(std::int64_t total, std::int64_t free_size) const;
};

// Bytes that unprivileged users may still write on the file system holding folder.
std::int64_t free_space(const std::string& folder);

}  // namespace vorn::root_inflater
