/*
 * A typed gtest suite of the cases a single-stream extractor must pass. Each Kind supplies the
 * extractor type, its file suffix, the shell packer that makes inputs, and the command the
 * extractor should hold. The fixture builds inputs by packing bytes from /dev/urandom or /dev/zero
 * with that packer, and refusal turns a BaseCustomException into its message. The cases cover
 * sources inside or outside the destination, the size and free-space limits, damaged input, and a
 * failing unpack. A last case unpacks with no programs on PATH, which must leave no partial files.
 */
#pragma once
// The cases both single-stream extractors must pass; each test file instantiates them
// for its own extractor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inflate_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::inflate_test {

namespace fs = std::filesystem;

template <typename Kind>
class StreamInflaterTest : public testing::Test {
  protected:
    using Extractor = typename Kind::Extractor;

    // A compressed file of `bytes` unpacked bytes at dir/name + suffix.
    fs::path packed(const fs::path& dir, const std::string& name, std::size_t bytes,
                    const std::string& content = "/dev/urandom") {
        fs::create_directories(dir);
        // The packer replaces name with name + suffix, so the unpacked original is gone before the
        // extractor runs.
        sh(dir, "head -c " + std::to_string(bytes) + " " + content + " > " + name + " && " +
                    Kind::pack + " " + name);
        return dir / (name + Kind::suffix);
    }

    // Returns "no refusal" when the call succeeds; exceptions of other types reach the test.
    std::string refusal(Extractor& extractor, const fs::path& src, const fs::path& dest) {
        try {
            extractor.decompress(src.string(), dest.string());
        } catch (const BaseCustomException& e) {
            return e.what();
        }
        return "no refusal";
    }

    testkit::TempDir tmp;
};

TYPED_TEST_SUITE_P(StreamInflaterTest);

TYPED_TEST_P(StreamInflaterTest, UnpacksInPlaceWhateverTrailingSeparators) {
    typename TypeParam::Extractor extractor;
    const auto src = this->packed(this->tmp / "dest", "db.sqlite", 3000);
    const std::string before = cwd();
    // The source lies inside the destination, so it is unpacked in place and consumed; the
    // trailing "//" must not change that.
    extractor.decompress(src.string(), (this->tmp / "dest").string() + "//");
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(fs::file_size(this->tmp / "dest" / "db.sqlite"), 3000u);
    EXPECT_EQ(cwd(), before);
}

TYPED_TEST_P(StreamInflaterTest, CopiesASourceFromElsewhereAndKeepsIt) {
    typename TypeParam::Extractor extractor;
    const auto first = this->packed(this->tmp / "in", "one", 10);
    const auto second = this->packed(this->tmp / "in", "two", 20);
    fs::create_directory(this->tmp / "out");
    extractor.decompress(first.string(), (this->tmp / "out").string());
    extractor.decompress(second.string(), (this->tmp / "out").string());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(fs::file_size(this->tmp / "out" / "one"), 10u);
    EXPECT_EQ(fs::file_size(this->tmp / "out" / "two"), 20u);
    // Exactly two entries: no copy of either source stays in out after a successful unpack.
    EXPECT_EQ(std::distance(fs::directory_iterator(this->tmp / "out"), fs::directory_iterator()),
              2);
    EXPECT_EQ(extractor.cmd, TypeParam::cmd());
}

TYPED_TEST_P(StreamInflaterTest, EmptyStreamPasses) {
    typename TypeParam::Extractor extractor;
    const auto src = this->packed(this->tmp / "d", "empty", 0);
    extractor.decompress(src.string(), (this->tmp / "d").string());
    EXPECT_EQ(fs::file_size(this->tmp / "d" / "empty"), 0u);
}

TYPED_TEST_P(StreamInflaterTest, SizeLimitCountsWholeChunks) {
    typename TypeParam::Extractor extractor;
    // 2048 unpacked bytes pass at a limit of 2048, so the limit is inclusive; 2049 is one byte
    // over.
    extractor.max_size = 2048;
    const auto exact = this->packed(this->tmp / "d", "exact", 2048);
    extractor.decompress(exact.string(), (this->tmp / "d").string());
    EXPECT_TRUE(fs::exists(this->tmp / "d" / "exact"));

    const auto over = this->packed(this->tmp / "src", "over", 2049);
    fs::create_directory(this->tmp / "out");
    EXPECT_EQ(this->refusal(extractor, over, this->tmp / "out"),
              "decompress files size exceeds the maximum.");
    // The copy made for the check stays, packed.
    EXPECT_TRUE(fs::exists(this->tmp / "out" / over.filename()));
    EXPECT_FALSE(fs::exists(this->tmp / "out" / "over"));
}

TYPED_TEST_P(StreamInflaterTest, FreeSpaceOfTheDestinationIsABound) {
    TinyMount tiny("size=64k");
    typename TypeParam::Extractor extractor;
    // Zeros pack to a small file, while 200 KiB unpacked cannot fit the 64 KiB tmpfs.
    const auto src = this->packed(this->tmp / "src", "big", 200 * 1024, "/dev/zero");
    EXPECT_EQ(this->refusal(extractor, src, tiny.path()),
              "decompress files size exceeds remain target disk space.");
    // With both bounds exceeded, the maximum is the one reported.
    extractor.max_size = 1024;
    EXPECT_EQ(this->refusal(extractor, src, tiny.path()),
              "decompress files size exceeds the maximum.");
}

TYPED_TEST_P(StreamInflaterTest, DamagedStreamIsTheReadersError) {
    typename TypeParam::Extractor extractor;
    fs::create_directories(this->tmp / "d");
    // 5000 'x' bytes are not a valid stream at all. Random data barely compresses, so halving the
    // packed file below leaves a stream that stops midway.
    testkit::write_file(this->tmp / "d" / ("junk" + std::string(TypeParam::suffix)),
                        std::string(5000, 'x'));
    EXPECT_THROW(
        extractor.decompress((this->tmp / "d" / ("junk" + std::string(TypeParam::suffix))).string(),
                             (this->tmp / "d").string()),
        runtime::OSError);

    const auto truncated = this->packed(this->tmp / "t", "cut", 100000);
    fs::resize_file(truncated, fs::file_size(truncated) / 2);
    EXPECT_THROW(extractor.decompress(truncated.string(), (this->tmp / "t").string()),
                 runtime::OSError);
}

TYPED_TEST_P(StreamInflaterTest, AFailingUnpackerIsReportedNotIgnored) {
    typename TypeParam::Extractor extractor;
    const auto src = this->packed(this->tmp / "d", "db", 100);
    // An existing output file makes the unpack fail; its content must survive, and an ERROR line
    // must be logged.
    testkit::write_file(this->tmp / "d" / "db", "already here");
    testkit::LogCapture logs;
    EXPECT_EQ(this->refusal(extractor, src, this->tmp / "d"),
              "Decompress " + src.string() + " failed");
    EXPECT_EQ(testkit::read_file(this->tmp / "d" / "db"), "already here");
    EXPECT_FALSE(logs.at(logger::Level::ERROR).empty());
}

// PATH leads to an empty folder while the object lives.
class ProgramsGone {
  public:
    // With PATH set to an empty folder, no program can be found by name; the destructor restores
    // the saved value.
    ProgramsGone() : saved_(std::getenv("PATH")) { ::setenv("PATH", empty_.str().c_str(), 1); }
    ~ProgramsGone() { ::setenv("PATH", saved_.c_str(), 1); }

  private:
    testkit::TempDir empty_;
    std::string saved_;
};

// The names in a folder, hidden ones included.
inline std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    // directory_iterator lists hidden names too, so a leftover temporary file would show; sorting
    // makes the comparison independent of listing order.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The file is unpacked once, in the process (no unpacking program is there to run), with
// the packed file's permissions; a refusal or a damaged stream half-way leaves the folder
// as it was, without a partial or temporary file.
TYPED_TEST_P(StreamInflaterTest, UnpacksOnceInProcessAndLeavesNothingHalfDone) {
    typename TypeParam::Extractor extractor;
    // fits is exactly 64 KiB and passes, over is one byte more, and cut is 60000 random bytes with
    // half its packed file removed.
    extractor.max_size = 64 * 1024;
    const auto fits = this->packed(this->tmp / "d", "fits", 64 * 1024);
    const auto over = this->packed(this->tmp / "d", "over", 64 * 1024 + 1, "/dev/zero");
    const auto cut = this->packed(this->tmp / "d", "cut", 60000);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    // The mode set on the packed source is expected again on the unpacked file.
    fs::permissions(fits, fs::perms(0640));
    {
        const ProgramsGone no_programs;

        extractor.decompress(fits.string(), (this->tmp / "d").string());
        EXPECT_EQ(this->refusal(extractor, over, this->tmp / "d"),
                  "decompress files size exceeds the maximum.");
        EXPECT_THROW(extractor.decompress(cut.string(), (this->tmp / "d").string()),
                     runtime::OSError);
    }

    EXPECT_EQ(fs::file_size(this->tmp / "d" / "fits"), 64u * 1024);
    EXPECT_EQ(fs::status(this->tmp / "d" / "fits").permissions(), fs::perms(0640));
    // The packed fits file was consumed in place, while over and cut stay packed; no "over", "cut"
    // or temporary name may appear. With either suffix the sorted order is cut, fits, over.
    EXPECT_EQ(listing(this->tmp / "d"),
              (std::vector<std::string>{cut.filename(), "fits", over.filename()}));
}

// Each TYPED_TEST_P above must be listed here for the instantiations to run it.
REGISTER_TYPED_TEST_SUITE_P(StreamInflaterTest, UnpacksInPlaceWhateverTrailingSeparators,
                            CopiesASourceFromElsewhereAndKeepsIt, EmptyStreamPasses,
                            SizeLimitCountsWholeChunks, FreeSpaceOfTheDestinationIsABound,
                            DamagedStreamIsTheReadersError, AFailingUnpackerIsReportedNotIgnored,
                            UnpacksOnceInProcessAndLeavesNothingHalfDone);

}  // namespace vorn::inflate_test
