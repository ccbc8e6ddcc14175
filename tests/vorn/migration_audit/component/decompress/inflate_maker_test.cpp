/*
 * Checks the static InflateMaker::decompress entry point. It picks an extractor from the source's
 * suffix, and it creates the destination folder first, setting its mode only when the folder is
 * new. A missing source or an unknown suffix is reported as a BaseCustomException with a fixed
 * message. Real archives are built with shell tar, gzip and bzip2 inside temporary folders.
 */
#include "vorn/migration_audit/component/decompress/inflate_maker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "inflate_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::inflate_maker {
namespace {

namespace fs = std::filesystem;
using inflate_test::sh;

// Returns the message of the BaseCustomException thrown, or "unpacked" when the call succeeds;
// other exception types pass through to the test.
std::string failure(const std::string& src, const std::string& dest) {
    try {
        InflateMaker::decompress(src, dest);
    } catch (const BaseCustomException& e) {
        return e.what();
    }
    return "unpacked";
}

TEST(InflateMaker, PicksTheExtractorBySuffix) {
    testkit::TempDir tmp;
    testkit::write_file(tmp / "src" / "data.txt", "payload");
    // -k keeps data.txt, so the plain .gz and .bz2 files are made from the same input the tar
    // archives hold.
    sh(tmp / "src",
       "tar -czf collect.tar.gz data.txt && tar -cjf pair.tar.bz2 data.txt && "
       "gzip -k data.txt && bzip2 -k data.txt");

    InflateMaker::decompress((tmp / "src" / "collect.tar.gz").string(), (tmp / "t").string());
    EXPECT_EQ(testkit::read_file(tmp / "t" / "data.txt"), "payload");
    // A .tar.gz is unpacked through to its members, and the intermediate .tar does not stay in the
    // destination.
    EXPECT_FALSE(fs::exists(tmp / "t" / "collect.tar"));

    InflateMaker::decompress((tmp / "src" / "data.txt.gz").string(), (tmp / "g").string());
    EXPECT_EQ(testkit::read_file(tmp / "g" / "data.txt"), "payload");

    InflateMaker::decompress((tmp / "src" / "data.txt.bz2").string(), (tmp / "b").string());
    EXPECT_EQ(testkit::read_file(tmp / "b" / "data.txt"), "payload");

    // Only the outer compression comes off a bzip2-compressed tar archive.
    InflateMaker::decompress((tmp / "src" / "pair.tar.bz2").string(), (tmp / "p").string());
    EXPECT_TRUE(fs::is_regular_file(tmp / "p" / "pair.tar"));
    EXPECT_FALSE(fs::exists(tmp / "p" / "data.txt"));
}

TEST(InflateMaker, UnknownSuffixesFailAfterTheFolderIsMade) {
    testkit::TempDir tmp;
    // Suffixes are matched case-sensitively and .tgz is not among them; each failure still leaves
    // the destination folder made.
    for (const std::string name : {"a.tgz", "a.TAR.GZ", "a.BZ2", "a.xz", "a"}) {
        testkit::write_file(tmp / name, "x");
        const auto dest = tmp / ("out-" + name);
        EXPECT_EQ(failure((tmp / name).string(), dest.string()),
                  "Decompress " + (tmp / name).string() + " failed");
        EXPECT_TRUE(fs::is_directory(dest)) << name;
    }
}

TEST(InflateMaker, MissingSourceFailsBeforeAnythingIsMade) {
    testkit::TempDir tmp;
    // A dangling link counts as absent, so the check follows the link to its target.
    fs::create_symlink(tmp / "gone.gz", tmp / "dangling.gz");
    for (const std::string name : {"absent.tar.gz", "dangling.gz"}) {
        const std::string src = (tmp / name).string();
        EXPECT_EQ(failure(src, (tmp / "out").string()), "File " + src + " not exists");
        EXPECT_FALSE(fs::exists(tmp / "out"));
    }
}

TEST(InflateMaker, DestinationModeIsSetOnlyWhenTheFolderIsNew) {
    testkit::TempDir tmp;
    testkit::write_file(tmp / "f.txt", "1");
    sh(tmp.path(), "gzip -k f.txt && mkdir -m 0777 kept");
    // The umask is fixed at 022 so the default mode of the intermediate folder "new" is known
    // (0755). The new leaf gets 0750, and the existing "kept" keeps its 0777.
    const mode_t old_mask = ::umask(022);
    InflateMaker::decompress((tmp / "f.txt.gz").string(), (tmp / "new" / "deeper").string());
    InflateMaker::decompress((tmp / "f.txt.gz").string(), (tmp / "kept").string());
    ::umask(old_mask);
    EXPECT_EQ(fs::status(tmp / "new" / "deeper").permissions(), fs::perms(0750));
    EXPECT_EQ(fs::status(tmp / "new").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(tmp / "kept").permissions(), fs::perms(0777));
    EXPECT_EQ(testkit::read_file(tmp / "kept" / "f.txt"), "1");
}

TEST(InflateMaker, DestinationThatIsAFileIsThePlatformsError) {
    testkit::TempDir tmp;
    testkit::write_file(tmp / "f.txt.gz", "x");
    testkit::write_file(tmp / "taken", "x");
    EXPECT_THROW(InflateMaker::decompress((tmp / "f.txt.gz").string(), (tmp / "taken").string()),
                 std::runtime_error);
}

}  // namespace
}  // namespace vorn::inflate_maker
