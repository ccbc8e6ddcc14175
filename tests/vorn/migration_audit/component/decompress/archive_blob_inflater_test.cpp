#include "vorn/migration_audit/component/decompress/archive_blob_inflater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "inflate_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::archive_blob_inflater {
namespace {

namespace fs = std::filesystem;
using inflate_test::cwd;
using inflate_test::sh;

class ArchiveBlobInflaterTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp / "work" / "inner");
        fs::create_directories(tmp / "dest");
        testkit::write_file(tmp / "work" / "a.txt", std::string(100, 'a'));
        testkit::write_file(tmp / "work" / "b.txt", std::string(200, 'b'));
        testkit::write_file(tmp / "work" / "inner" / "c.txt", "c");
    }

    // A gzip-compressed tar archive made in work/ with the given tar arguments.
    std::string archive(const std::string& tar_args) {
        sh(tmp / "work", "tar -czf ../x.tar.gz " + tar_args);
        return (tmp / "x.tar.gz").string();
    }

    std::string dest() const { return (tmp / "dest").string(); }

    std::string refusal(ArchiveBlobInflater& extractor, const std::string& src) {
        try {
            extractor._verify(src, dest());
        } catch (const BaseCustomException& e) {
            return e.what();
        }
        return "accepted";
    }

    testkit::TempDir tmp;
};

TEST_F(ArchiveBlobInflaterTest, UnpacksACollectionArchiveWithoutRestoringOwners) {
    const std::string src = archive("--owner=4321 --group=4321 a.txt inner");
    ArchiveBlobInflater extractor;
    const std::string before = cwd();
    extractor.decompress(src, dest());
    EXPECT_EQ(cwd(), before);
    EXPECT_EQ(testkit::read_file(tmp / "dest" / "inner" / "c.txt"), "c");
    struct stat info {};
    ASSERT_EQ(::stat((tmp / "dest" / "a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
}

TEST_F(ArchiveBlobInflaterTest, ArchiveWithoutMembersPasses) {
    ArchiveBlobInflater extractor;
    extractor.decompress(archive("-T /dev/null"), dest());
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
}

TEST_F(ArchiveBlobInflaterTest, MemberPathsMustStayInsideTheDestination) {
    fs::create_directories(tmp / "destother");
    fs::create_directories(tmp / "elsewhere");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "dest" / "escape");
    struct Case {
        std::string tar_args;
        std::string expected;
    };
    const Case cases[] = {
        {"-C inner -P ../a.txt", "decompress files path is illegal."},
        {"-P " + (tmp / "work" / "a.txt").string(), "decompress files path is illegal."},
        {"--transform=s,^,inner/../, a.txt", "accepted"},
        {"--transform=s,^,../dest/, a.txt", "accepted"},
        {"--transform=s,^,../destother/, -P a.txt", "decompress files path is illegal."},
        {"--transform=s,^,escape/, a.txt", "decompress files path is illegal."},
        {".", "accepted"},
    };
    for (const auto& c : cases) {
        ArchiveBlobInflater extractor;
        EXPECT_EQ(refusal(extractor, archive(c.tar_args)), c.expected) << c.tar_args;
    }
}

TEST_F(ArchiveBlobInflaterTest, OnlyPlainFilesAndDirectoriesMayBeUnpacked) {
    fs::create_symlink("/etc/passwd", tmp / "work" / "link");
    fs::create_hard_link(tmp / "work" / "a.txt", tmp / "work" / "hard");
    sh(tmp / "work", "mkfifo fifo");
    for (const std::string member : {"link", "a.txt hard", "fifo"}) {
        ArchiveBlobInflater extractor;
        EXPECT_EQ(refusal(extractor, archive(member)), "decompress files type is illegal.")
            << member;
    }
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
}

TEST_F(ArchiveBlobInflaterTest, CountLimitCountsEveryMemberAndIsTestedFirst) {
    ArchiveBlobInflater extractor;
    extractor.max_file_count = 4;  // inner/, inner/c.txt, a.txt, b.txt
    EXPECT_EQ(refusal(extractor, archive("inner a.txt b.txt")), "accepted");
    extractor.max_file_count = 3;
    // The member after the last allowed one is a directory: still refused.
    EXPECT_EQ(refusal(extractor, archive("a.txt b.txt inner/c.txt inner")),
              "decompress files count exceeds the maximum");
    extractor.max_file_count = 0;
    EXPECT_EQ(refusal(extractor, archive("-P " + (tmp / "work" / "a.txt").string())),
              "decompress files count exceeds the maximum");
}

TEST_F(ArchiveBlobInflaterTest, DeclaredSizesAreSummedAgainstTheLimit) {
    ArchiveBlobInflater extractor;
    extractor.max_size = 300;
    EXPECT_EQ(refusal(extractor, archive("a.txt b.txt")), "accepted");
    extractor.max_size = 299;
    EXPECT_EQ(refusal(extractor, archive("a.txt b.txt")),
              "decompress files size exceeds the maximum.");
    // A path error outranks a size error on the same member.
    extractor.max_size = 1;
    EXPECT_EQ(refusal(extractor, archive("-C inner -P ../a.txt")),
              "decompress files path is illegal.");
}

TEST_F(ArchiveBlobInflaterTest, FreeSpaceOfTheDestinationIsABound) {
    inflate_test::TinyMount tiny("size=64k");
    sh(tmp / "work", "head -c 300000 /dev/zero > big");
    const std::string src = archive("big");
    ArchiveBlobInflater extractor;
    try {
        extractor.decompress(src, tiny.path().string());
        FAIL() << "no refusal";
    } catch (const BaseCustomException& e) {
        EXPECT_STREQ(e.what(), "decompress files size exceeds remain target disk space.");
    }
    EXPECT_TRUE(fs::is_empty(tiny.path()));
}

TEST_F(ArchiveBlobInflaterTest, UnreadableArchivesRaiseTheReadersError) {
    ArchiveBlobInflater extractor;
    testkit::write_file(tmp / "junk.tar.gz", std::string(3000, 'j'));
    EXPECT_THROW(extractor.decompress((tmp / "junk.tar.gz").string(), dest()), runtime::ValueError);
    sh(tmp / "work", "head -c 100000 /dev/urandom > noise && tar -czf ../cut.tar.gz noise a.txt");
    fs::resize_file(tmp / "cut.tar.gz", fs::file_size(tmp / "cut.tar.gz") / 2);
    EXPECT_THROW(extractor.decompress((tmp / "cut.tar.gz").string(), dest()), runtime::ValueError);
    EXPECT_THROW(extractor.decompress((tmp / "none.tar.gz").string(), dest()),
                 runtime::FileNotFoundError);
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
}

TEST_F(ArchiveBlobInflaterTest, AnUnpackingFailureIsAnError) {
    // The declared sizes fit, but the file system runs out of inodes while tar writes.
    inflate_test::TinyMount tiny("size=1m,nr_inodes=4");
    sh(tmp / "work", "mkdir many && for i in 1 2 3 4 5 6; do echo $i > many/$i; done");
    const std::string src = archive("many");
    ArchiveBlobInflater extractor;
    testkit::LogCapture logs;
    try {
        extractor.decompress(src, tiny.path().string());
        FAIL() << "no error";
    } catch (const BaseCustomException& e) {
        EXPECT_EQ(e.what(), "Decompress " + src + " failed");
    }
    EXPECT_FALSE(logs.at(logger::Level::ERROR).empty());
}

}  // namespace
}  // namespace vorn::archive_blob_inflater
