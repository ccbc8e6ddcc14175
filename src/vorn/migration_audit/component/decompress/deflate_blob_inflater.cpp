/*
 * Streams gzip data through zlib's gzFile interface for RootInflater's shared single-stream flow.
 * GzipStream opens the file with a 128 KiB buffer, refuses non-gzip content on its first read, and
 * reports damaged or truncated data as EIO errors. decompress gives decompress_single_stream a
 * factory for the stream, and _verify drains a separate stream only to count the size.
 */
#include "vorn/migration_audit/component/decompress/deflate_blob_inflater.hpp"

#include <zlib.h>

#include <cerrno>
#include <memory>

#include "vorn/runtime/errors.hpp"

namespace vorn::deflate_blob_inflater {

namespace {

class GzipStream : public root_inflater::UnpackedStream {
  public:
    explicit GzipStream(const std::string& path)
        : path_(path), file_(::gzopen(path.c_str(), "rb")) {
        // gzopen can fail with errno still 0, so ENOMEM is reported in that case.
        if (!file_) runtime::raise_os_error(errno ? errno : ENOMEM, path);
        ::gzbuffer(file_, 1 << 17);
    }
    ~GzipStream() override { ::gzclose(file_); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Bytes unpacked into buffer; 0 at the end of the data. Data that is not gzip is
    // refused, since gunzip would refuse it too.
    std::size_t read(char* buffer, std::size_t size) override {
        // The format check runs once, before any byte is returned.
        if (!checked_) {
            checked_ = true;
            // zlib would pass plain data through; an empty file reads as no data.
            if (::gzdirect(file_) == 1 && peek_nonempty()) {
                throw runtime::OSError(EINVAL, "Not a gzipped file", path_);
            }
        }
        // gzread returns a negative count on a decoding error.
        const int got = ::gzread(file_, buffer, static_cast<unsigned>(size));
        if (got < 0) {
            int code = 0;
            throw runtime::OSError(
                EIO, std::string("Damaged gzip data: ") + ::gzerror(file_, &code), path_);
        }
        if (got == 0) {
            int code = Z_OK;
            ::gzerror(file_, &code);
            // A zero read with Z_BUF_ERROR means input ended inside a gzip stream. A clean end
            // leaves Z_OK.
            if (code == Z_BUF_ERROR)
                throw runtime::OSError(
                    EIO, "Compressed file ended before the end-of-stream marker was reached",
                    path_);
        }
        return static_cast<std::size_t>(got);
    }

  private:
    bool peek_nonempty() {
        // Reading one byte and pushing it back tells an empty file from plain data without
        // consuming input.
        const int byte = gzgetc(file_);
        if (byte < 0) return false;
        ::gzungetc(byte, file_);
        return true;
    }

    std::string path_;
    gzFile file_;
    bool checked_ = false;
};

}  // namespace

DeflateBlobInflater::DeflateBlobInflater() {
    cmd = {"gunzip"};
}

void DeflateBlobInflater::decompress(const std::string& src, const std::string& dest_folder) {
    decompress_single_stream(src, dest_folder, ".gz",
                             [&] { return std::make_unique<GzipStream>(src); });
}

void DeflateBlobInflater::_verify(const std::string& src, const std::string& dest_folder) {
    // A separate pass over src, counting the unpacked size without writing.
    GzipStream stream(src);
    verify_stream_size(dest_folder, stream);
}

}  // namespace vorn::deflate_blob_inflater
