/*
 * Streams the unpacked bytes of a bzip2 file through libbzip2, so that RootInflater's shared
 * single-stream flow can measure them and write them. Bzip2Stream owns the file descriptor and one
 * bz_stream. Its read refills input in 64 KiB blocks, starts a fresh decompressor at each stream
 * boundary, and stops at the end of input or at trailing data after a whole stream. decompress
 * hands decompress_single_stream a factory for the stream, and _verify drains a separate stream to
 * count the unpacked size without writing anything.
 */
#include "vorn/migration_audit/component/decompress/bwt_blob_inflater.hpp"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "vorn/runtime/errors.hpp"

namespace vorn::bwt_blob_inflater {

namespace {

// Unpacks a bzip2 file, one stream after another as bzip2 -d does for concatenated
// (parallel-compressed) files.
class Bzip2Stream : public root_inflater::UnpackedStream {
  public:
    explicit Bzip2Stream(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) runtime::raise_os_error(errno, path);
    }
    ~Bzip2Stream() override {
        // in_stream_ is true only between a successful init and its matching end, so the
        // decompressor state is freed exactly once.
        if (in_stream_) BZ2_bzDecompressEnd(&stream_);
        ::close(fd_);
    }
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

    // Fills buffer unless the data ends first; 0 at the end. Data after the last whole
    // stream that is no stream itself is ignored, as bzip2 -d does.
    std::size_t read(char* buffer, std::size_t size) override {
        // The output window is reset on each call, but unread input from the last refill stays in
        // stream_ and carries over to the next call.
        stream_.next_out = buffer;
        stream_.avail_out = static_cast<unsigned>(size);
        while (stream_.avail_out > 0 && !finished_) {
            if (stream_.avail_in == 0 && !input_ended_) refill();
            if (!in_stream_) {
                // Between streams with no input left, the data ended cleanly. An empty file takes
                // this path on the first pass and reads as 0 bytes without an error.
                if (stream_.avail_in == 0) {
                    finished_ = true;
                    break;
                }
                start_stream();
            }
            // Inside a stream with nothing more to read, the file was cut short.
            if (stream_.avail_in == 0 && input_ended_) {
                fail("Compressed file ended before the end-of-stream marker was reached");
            }
            const int status = BZ2_bzDecompress(&stream_);
            // The loop then continues, and the next pass starts a new decompressor on the
            // remaining input, so concatenated streams decode as one output.
            if (status == BZ_STREAM_END) {
                BZ2_bzDecompressEnd(&stream_);
                in_stream_ = false;
                ++streams_done_;
            } else if (status != BZ_OK) {
                // A failing first stream means the file is not bzip2. After at least one good
                // stream, a failure is taken as trailing data and ends the output.
                if (streams_done_ == 0) fail("Invalid data stream");
                finished_ = true;
            }
        }
        // Bytes produced by this call. For example, size 65536 with 1000 bytes of output room left
        // gives 64536.
        return size - stream_.avail_out;
    }

  private:
    // A fresh decompressor that goes on with the same input and output position.
    void start_stream() {
        // Zeroed fields leave the allocator hooks unset, so libbzip2 uses its defaults, while the
        // input and output positions carry over.
        bz_stream fresh{};
        fresh.next_in = stream_.next_in;
        fresh.avail_in = stream_.avail_in;
        fresh.next_out = stream_.next_out;
        fresh.avail_out = stream_.avail_out;
        stream_ = fresh;
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) fail("cannot start bzip2 decompression");
        in_stream_ = true;
    }

    void refill() {
        ssize_t got;
        do {
            // Retried on EINTR so that a signal does not turn into a read failure.
            got = ::read(fd_, input_.data(), input_.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) runtime::raise_os_error(errno, path_);
        if (got == 0) input_ended_ = true;
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<unsigned>(got);
    }

    [[noreturn]] void fail(const std::string& why) const {
        throw runtime::OSError(EIO, why, path_);
    }

    std::string path_;
    int fd_;
    bz_stream stream_{};
    std::vector<char> input_ = std::vector<char>(1 << 16);
    bool in_stream_ = false;
    // Decides whether a decode error is a damaged file or trailing data.
    int streams_done_ = 0;
    bool input_ended_ = false;
    bool finished_ = false;
};

}  // namespace

BwtBlobInflater::BwtBlobInflater() {
    cmd = {"bzip2", "-d"};
}

void BwtBlobInflater::decompress(const std::string& src, const std::string& dest_folder) {
    decompress_single_stream(src, dest_folder, ".bz2",
                             [&] { return std::make_unique<Bzip2Stream>(src); });
}

void BwtBlobInflater::_verify(const std::string& src, const std::string& dest_folder) {
    // An independent pass over src that writes nothing.
    Bzip2Stream stream(src);
    verify_stream_size(dest_folder, stream);
}

}  // namespace vorn::bwt_blob_inflater
