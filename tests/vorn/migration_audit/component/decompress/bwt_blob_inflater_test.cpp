/*
 * Runs the shared single-stream cases against the bzip2 extractor. It also checks one bzip2-only
 * case: a file made of several concatenated streams must be sized as a whole.
 */
#include "vorn/migration_audit/component/decompress/bwt_blob_inflater.hpp"

#include "stream_inflater_cases.hpp"

namespace vorn::inflate_test {
namespace {

struct Bzip2Kind {
    using Extractor = bwt_blob_inflater::BwtBlobInflater;
    static constexpr const char* suffix = ".bz2";
    static constexpr const char* pack = "bzip2";
    static std::vector<std::string> cmd() { return {"bzip2", "-d"}; }
};

INSTANTIATE_TYPED_TEST_SUITE_P(Bzip2, StreamInflaterTest, Bzip2Kind);

// Parallel compressors write one stream per block; all of them count.
TEST(BwtBlobInflater, MeasuresEveryConcatenatedStream) {
    testkit::TempDir tmp;
    // Two 1500-byte streams of zeros: the first alone fits under 2048, so only counting the second
    // as well (3000 in total) can cause the refusal.
    sh(tmp.path(),
       "head -c 1500 /dev/zero | bzip2 > cat.bz2 && head -c 1500 /dev/zero | bzip2 >> cat.bz2");
    bwt_blob_inflater::BwtBlobInflater extractor;
    extractor.max_size = 2048;
    try {
        extractor.decompress((tmp / "cat.bz2").string(), tmp.str());
        FAIL() << "no refusal";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "decompress files size exceeds the maximum.");
    }
    // 3072 is above 3000, so the same file now unpacks, to its name without ".bz2".
    extractor.max_size = 3072;
    extractor.decompress((tmp / "cat.bz2").string(), tmp.str());
    EXPECT_EQ(fs::file_size(tmp / "cat"), 3000u);
}

}  // namespace
}  // namespace vorn::inflate_test
