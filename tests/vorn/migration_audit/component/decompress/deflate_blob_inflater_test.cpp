/*
 * Runs the shared single-stream cases against the gzip extractor, which is expected to hold
 * "gunzip" as its command.
 */
#include "vorn/migration_audit/component/decompress/deflate_blob_inflater.hpp"

#include "stream_inflater_cases.hpp"

namespace vorn::inflate_test {
namespace {

struct GzipKind {
    using Extractor = deflate_blob_inflater::DeflateBlobInflater;
    static constexpr const char* suffix = ".gz";
    static constexpr const char* pack = "gzip";
    static std::vector<std::string> cmd() { return {"gunzip"}; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Gzip, StreamInflaterTest, GzipKind);

}  // namespace
}  // namespace vorn::inflate_test
