/*
 * Checks ArchiveBlobInflater, which unpacks a gzip tar archive into a destination folder after
 * vetting its members. _verify refuses members whose paths leave the destination and members that
 * are not plain files or directories. It also refuses archives whose member count or summed
 * declared size passes max_file_count or max_size. decompress also bounds by the destination's
 * free space, runs the unpacking program in cmd, and checks what that program wrote before it
 * joins the destination. Archives come from real tar runs in a per-test temporary folder, or from
 * CraftedTar for header layouts tar itself does not write. Refusals are compared by their
 * exception text.
 */
#include "vorn/migration_audit/component/decompress/archive_blob_inflater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "crafted_tar.hpp"
#include "inflate_fixture.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::archive_blob_inflater {
namespace {

namespace fs = std::filesystem;
using inflate_test::CraftedTar;
using inflate_test::cwd;
using inflate_test::sh;
using testing::HasSubstr;

// SetUp lays out work/ with a.txt (100 bytes), b.txt (200 bytes) and inner/c.txt (1 byte), plus an
// empty dest/.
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
        // tar runs inside work/, so member names are relative to it unless -P, -C or --transform
        // changes them. Each call overwrites the same x.tar.gz.
        sh(tmp / "work", "tar -czf ../x.tar.gz " + tar_args);
        return (tmp / "x.tar.gz").string();
    }

    std::string dest() const { return (tmp / "dest").string(); }

    // Runs only the member check. Only BaseCustomException is caught, so any other exception
    // propagates and fails the test.
    std::string refusal(ArchiveBlobInflater& extractor, const std::string& src) {
        try {
            extractor._verify(src, dest());
        } catch (const BaseCustomException& e) {
            return e.what();
        }
        return "accepted";
    }

    std::string crafted(const CraftedTar& tar) {
        const auto path = tmp / "crafted.tar.gz";
        tar.write(path);
        return path.string();
    }

    // The refusal of a whole unpacking run, the reader's errors included.
    std::string unpack_refusal(ArchiveBlobInflater& extractor, const std::string& src) {
        // Catches every std::exception, so reader errors such as ValueError come back as text too.
        try {
            extractor.decompress(src, dest());
        } catch (const std::exception& e) {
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
    // decompress leaves the working directory as it found it.
    EXPECT_EQ(cwd(), before);
    EXPECT_EQ(testkit::read_file(tmp / "dest" / "inner" / "c.txt"), "c");
    struct stat info {};
    ASSERT_EQ(::stat((tmp / "dest" / "a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
}

TEST_F(ArchiveBlobInflaterTest, ArchiveWithoutMembersPasses) {
    ArchiveBlobInflater extractor;
    // -T /dev/null reads an empty name list, giving an archive with no members.
    extractor.decompress(archive("-T /dev/null"), dest());
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
}

TEST_F(ArchiveBlobInflaterTest, MemberPathsMustStayInsideTheDestination) {
    fs::create_directories(tmp / "destother");
    fs::create_directories(tmp / "elsewhere");
    // escape is a link inside dest that points outside it, for the case that goes through it.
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
    // "a.txt hard" stores a.txt as a plain file and hard as a link to it; the link member is what
    // is refused.
    for (const std::string member : {"link", "a.txt hard", "fifo"}) {
        ArchiveBlobInflater extractor;
        EXPECT_EQ(refusal(extractor, archive(member)), "decompress files type is illegal.")
            << member;
    }
    // Refusals happen before anything is unpacked, so dest stays empty.
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
}

TEST_F(ArchiveBlobInflaterTest, CountLimitCountsEveryMemberAndIsTestedFirst) {
    ArchiveBlobInflater extractor;
    // The limit is inclusive: four members with a limit of 4 pass.
    extractor.max_file_count = 4;  // inner/, inner/c.txt, a.txt, b.txt
    EXPECT_EQ(refusal(extractor, archive("inner a.txt b.txt")), "accepted");
    extractor.max_file_count = 3;
    // The member after the last allowed one is a directory: still refused.
    EXPECT_EQ(refusal(extractor, archive("a.txt b.txt inner/c.txt inner")),
              "decompress files count exceeds the maximum");
    // The single member also has an illegal absolute path, yet the count error is the one
    // reported, so the count is tested before the path.
    extractor.max_file_count = 0;
    EXPECT_EQ(refusal(extractor, archive("-P " + (tmp / "work" / "a.txt").string())),
              "decompress files count exceeds the maximum");
}

TEST_F(ArchiveBlobInflaterTest, DeclaredSizesAreSummedAgainstTheLimit) {
    ArchiveBlobInflater extractor;
    // 100 + 200 = 300 bytes passes a limit of 300 and fails one of 299, so only a sum above the
    // limit is refused.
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
    // 300000 zero bytes compress to little, so it is the declared size, not the archive size, that
    // meets the 64 KiB mount's free space.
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
    // Random data keeps the compressed file large, so halving it cuts inside the member data
    // rather than only the end.
    sh(tmp / "work", "head -c 100000 /dev/urandom > noise && tar -czf ../cut.tar.gz noise a.txt");
    fs::resize_file(tmp / "cut.tar.gz", fs::file_size(tmp / "cut.tar.gz") / 2);
    EXPECT_THROW(extractor.decompress((tmp / "cut.tar.gz").string(), dest()), runtime::ValueError);
    EXPECT_THROW(extractor.decompress((tmp / "none.tar.gz").string(), dest()),
                 runtime::FileNotFoundError);
    // None of the three failures leaves anything in dest.
    EXPECT_TRUE(fs::is_empty(tmp / "dest"));
}

TEST_F(ArchiveBlobInflaterTest, AnUnpackingFailureIsAnError) {
    // The declared sizes fit, but the file system runs out of inodes while tar writes.
    inflate_test::TinyMount tiny("size=1m,nr_inodes=4");
    // Six files in one folder need more than the four inodes the mount allows, while their
    // declared sizes are tiny.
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

// Extended headers change a member's name, size and the place of the next header. The
// check reads them as tar does, and refuses what tar would read differently from it.
TEST_F(ArchiveBlobInflaterTest, ExtendedHeadersAreReadAsTarReadsThem) {
    const std::string data(600, 'd');
    // The link member placed after the data is reached only if the check skips exactly the 600
    // bytes tar skips. A "type is illegal" refusal therefore proves the size was read as tar reads
    // it.
    const auto after_data = [&](CraftedTar tar) { return tar.member("link", '2'); };
    struct Case {
        std::string what;
        CraftedTar tar;
        std::string refusal;
    };
    const std::string long_outside = "../" + std::string(150, 'n');
    // In the pax-size and base-256 cases the ordinary size field says 0 or holds binary.
    // 9223372036854775807 is INT64_MAX; one more does not fit in 63 bits and is refused as invalid
    // rather than as too long.
    const Case cases[] = {
        {"pax path", CraftedTar().pax('x', {"path=../evil.txt"}).member("a.txt", '0', "x"),
         "decompress files path is illegal."},
        {"pax size",
         after_data(CraftedTar()
                        .pax('x', {"size=600"})
                        .member("a.txt", '0', "", std::string(12, '0'))
                        .add_data(data)),
         "decompress files type is illegal."},
        {"GNU long name", CraftedTar().raw('L', long_outside + '\0').member("short", '0', "x"),
         "decompress files path is illegal."},
        {"base-256 size",
         after_data(CraftedTar().member("a.txt", '0', "", CraftedTar::base256(600)).add_data(data)),
         "decompress files type is illegal."},
        {"name beyond the path limit",
         CraftedTar().pax('x', {"path=" + std::string(5000, 'p')}).member("a", '0', "x"),
         "decompress files path is illegal."},
        {"plain file named as a folder", CraftedTar().member("d/", '0', data),
         "decompress files type is illegal."},
        {"sparse file", CraftedTar().pax('x', {"GNU.sparse.realsize=9999"}).member("s", '0', "x"),
         "decompress files type is illegal."},
        // tar applies a global header to every later member.
        {"global header", CraftedTar().pax('g', {"size=52428800"}).member("a.txt", '0', "x"),
         "global extended header"},
        // tar takes the last of several pax headers, which would put a fifo where the
        // first one's size had the check skip data.
        {"two pax headers",
         CraftedTar()
             .pax('x', {"size=1024"})
             .pax('x', {"mtime=1"})
             .member("a.txt", '0')
             .member("fifo", '6')
             .member("l", '2'),
         "repeated extended header"},
        {"two long names", CraftedTar().raw('L', "a\0").raw('L', "b\0").member("c", '0'),
         "repeated extended header"},
        {"pax header before the end", CraftedTar().pax('x', {"path=a"}), "unexpected end of data"},
        {"size beyond the data",
         CraftedTar().member("a.txt", '0', "", CraftedTar::base256(INT64_MAX)),
         "unexpected end of data"},
        {"pax size beyond the data",
         CraftedTar().pax('x', {"size=9223372036854775807"}).member("a.txt", '0'),
         "unexpected end of data"},
        {"pax size beyond 63 bits",
         CraftedTar().pax('x', {"size=9223372036854775808"}).member("a.txt", '0'),
         "invalid extended header"},
    };
    for (const auto& c : cases) {
        ArchiveBlobInflater extractor;
        EXPECT_THAT(unpack_refusal(extractor, crafted(c.tar)), HasSubstr(c.refusal)) << c.what;
        EXPECT_TRUE(fs::is_empty(tmp / "dest")) << c.what;
    }
}

TEST_F(ArchiveBlobInflaterTest, MalformedPaxRecordsAreRefused) {
    const std::string records[] = {
        "-5 a=b\n",     // a negative length
        "7 a=b\n",      // a length past the end
        "5 a=b\n",      // a length that misses the line end
        "5 ab\n",       // no "="
        "6 =ab\n",      // no key
        "7  a=b\n",     // a blank before the key
        "7 a=\0b\n",    // a NUL
        "x6 a=b\n",     // no length
        "6 a=b\n4 ab",  // trailing bytes
        CraftedTar::pax_record("size= 5"),
        CraftedTar::pax_record("size=+5"),
        CraftedTar::pax_record("size=1e3"),
        CraftedTar::pax_record("size=-1"),
        CraftedTar::pax_record("size="),
    };
    for (const auto& record : records) {
        ArchiveBlobInflater extractor;
        const auto src =
            crafted(CraftedTar().raw('x', record).member("a.txt", '0', std::string(5, 'a')));
        EXPECT_THAT(unpack_refusal(extractor, src), HasSubstr("invalid extended header")) << record;
    }
    ArchiveBlobInflater extractor;
    const auto src = crafted(CraftedTar().raw('x', "6 a=b\n").member("a.txt", '0', "a"));
    EXPECT_EQ(unpack_refusal(extractor, src), "accepted");
}

// Names and sizes from extended headers and base-256 fields are what tar unpacks: the
// check sums the same sizes that land on disk.
TEST_F(ArchiveBlobInflaterTest, ExtendedNamesAndSizesMatchWhatTarUnpacks) {
    const std::string long_name = "deep/" + std::string(150, 'n') + ".txt";
    // The long-name header renames "ignored" to long_name with 300 bytes, and pax renames a.txt to
    // renamed.txt with 600 bytes. big.bin carries 1000 bytes in base-256, so the sum is 300 + 600
    // + 1000 = 1900.
    const auto src = crafted(CraftedTar()
                                 .member("deep/", '5')
                                 .raw('L', long_name + '\0')
                                 .member("ignored", '0', std::string(300, 'l'))
                                 .pax('x', {"path=renamed.txt", "size=600"})
                                 .member("a.txt", '0', "", std::string(12, '0'))
                                 .add_data(std::string(600, 'p'))
                                 .member("big.bin", '0', "", CraftedTar::base256(1000))
                                 .add_data(std::string(1000, 'b')));
    ArchiveBlobInflater extractor;
    extractor.max_size = 1899;
    EXPECT_EQ(unpack_refusal(extractor, src), "decompress files size exceeds the maximum.");
    extractor.max_size = 1900;
    EXPECT_EQ(unpack_refusal(extractor, src), "accepted");
    EXPECT_EQ(fs::file_size(tmp / "dest" / long_name), 300u);
    EXPECT_EQ(fs::file_size(tmp / "dest" / "renamed.txt"), 600u);
    EXPECT_EQ(fs::file_size(tmp / "dest" / "big.bin"), 1000u);
}

// The unpacking program's work is checked as well before it joins the destination: a
// program that writes more, or other kinds of files, than the member list showed leaves
// nothing behind.
TEST_F(ArchiveBlobInflaterTest, WhatTheProgramWroteIsCheckedBeforeItJoinsTheDestination) {
    testkit::write_file(tmp / "dest" / "keep.txt", "kept");
    const std::string src = archive("a.txt");
    struct Case {
        std::string script;
        std::string refusal;
    };
    // The archive holds only a.txt, so each case's extra output comes from the substituted
    // program. Over the 1000-byte limit and over the 4-member limit, exit 1 is reported as a
    // failed unpack.
    const Case cases[] = {
        {"mkfifo base_info.json", "decompress files type is illegal."},
        {"mkdir d && ln -s /etc/passwd d/base_info.json", "decompress files type is illegal."},
        {"head -c 1001 /dev/zero > big", "decompress files size exceeds the maximum."},
        {"mkdir d && touch d/1 d/2 d/3 d/4", "decompress files count exceeds the maximum"},
        {"exit 1", "Decompress " + src + " failed"},
    };
    for (const auto& c : cases) {
        ArchiveBlobInflater extractor;
        extractor.max_size = 1000;
        extractor.max_file_count = 4;
        // Under sh -c the trailing "sh" becomes $0, so any arguments the extractor appends land in
        // $1 onward. "written" is created first in every case.
        extractor.cmd = {"sh", "-c", "touch written; " + c.script, "sh"};
        const std::string before = cwd();
        EXPECT_EQ(unpack_refusal(extractor, src), c.refusal) << c.script;
        EXPECT_EQ(cwd(), before);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(tmp / "dest"))
            left.push_back(entry.path().filename());
        // After each refusal dest still holds only keep.txt: nothing the program wrote was moved
        // in.
        EXPECT_THAT(left, testing::ElementsAre("keep.txt")) << c.script;
    }
}

TEST_F(ArchiveBlobInflaterTest, UnpackedFoldersMergeWithTheDestination) {
    testkit::write_file(tmp / "dest" / "inner" / "old.txt", "old");
    testkit::write_file(tmp / "dest" / "a.txt", "replaced");
    ArchiveBlobInflater extractor;
    extractor.decompress(archive("a.txt inner"), dest());
    EXPECT_EQ(testkit::read_file(tmp / "dest" / "inner" / "old.txt"), "old");
    EXPECT_EQ(testkit::read_file(tmp / "dest" / "inner" / "c.txt"), "c");
    EXPECT_EQ(testkit::read_file(tmp / "dest" / "a.txt"), std::string(100, 'a'));
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(tmp / "dest"))
        top.push_back(entry.path().filename());
    // Existing files merge with the archive's: inner/old.txt survives, a.txt is overwritten, and
    // nothing else appears at the top.
    EXPECT_THAT(top, testing::UnorderedElementsAre("a.txt", "inner"));
}

}  // namespace
}  // namespace vorn::archive_blob_inflater
