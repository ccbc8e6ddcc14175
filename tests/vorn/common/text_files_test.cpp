/*
 * Tests the text file helpers: parsing key/value lines and token lines from streams, the path
 * readers built on them, quoted value lookup, the appending writers and remove_dir. The stream
 * parsers throw on bad input. The path readers turn every failure into one ERROR record and an
 * empty result, and log a debug record on success. get_key_value_from_file stacks its own error on
 * top of the reader's.
 */
#include "vorn/common/actor/text_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "testkit/testkit.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using testing::ElementsAre;
using testing::IsEmpty;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copying into a vector makes the comparison check order as well as content.
Pairs pairs_of(const KeyValueMap& map) {
    return Pairs(map.begin(), map.end());
}

struct DictCase {
    const char* text;
    const char* delim;
    Pairs expected;
};

void PrintTo(const DictCase& c, std::ostream* os) {
    *os << runtime::repr(c.text);
}

class KeyValueLines : public testing::TestWithParam<DictCase> {};

TEST_P(KeyValueLines, ParseAsTheStagesWroteThem) {
    // The whole stream is parsed in a single call.
    std::istringstream in(GetParam().text);
    EXPECT_EQ(pairs_of(read_file_lines_to_dict(in, GetParam().delim)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyValueLines,
    testing::Values(
        // comments, sections and empty lines are skipped; blanks of a value stay
        DictCase{"# x\n[s]\n\nA=1\nB= 2 \n", "=", {{"A", "1"}, {"B", " 2 "}}},
        DictCase{"A=b=c\n", "=", {{"A", "b"}}},  // cut at the second delimiter
        DictCase{"A=\n", "=", {{"A", ""}}},
        DictCase{" A=1\n", "=", {{" A", "1"}}},                      // the key keeps its blank
        DictCase{"A=1\nB=x\nA=2\n", "=", {{"A", "2"}, {"B", "x"}}},  // last value, first place
        DictCase{"A=\"q\"", "=", {{"A", "\"q\""}}},                  // no final line feed
        DictCase{"k::v::w\nz::\n", "::", {{"k", "v"}, {"z", ""}}},   // a longer delimiter
        DictCase{"", "=", {}}));

TEST(KeyValueLines, MalformedLinesRaise) {
    std::istringstream junk("A=1\njunk\n");
    // A line without the delimiter throws std::out_of_range; an indented "#" line is not skipped
    // and fails the same way. An empty delimiter throws ValueError.
    EXPECT_THROW(read_file_lines_to_dict(junk, "="), std::out_of_range);
    std::istringstream indented_comment("  # comment\n");
    EXPECT_THROW(read_file_lines_to_dict(indented_comment, "="), std::out_of_range);
    std::istringstream any("A=1\n");
    EXPECT_THROW(read_file_lines_to_dict(any, ""), runtime::ValueError);
}

struct ListCase {
    const char* text;
    std::vector<std::string> expected;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << runtime::repr(c.text);
}

class TokenLines : public testing::TestWithParam<ListCase> {};

TEST_P(TokenLines, KeepTheLastLineThatHoldsText) {
    std::istringstream in(GetParam().text);
    EXPECT_EQ(read_file_lines_to_list(in), GetParam().expected);
}

// Each non-empty line replaces the result with its tokens split on any whitespace, while empty
// lines are skipped: "a b\n   \n" ends with no tokens, but "a\n\n" keeps "a".
INSTANTIATE_TEST_SUITE_P(Table, TokenLines,
                         testing::Values(ListCase{"a b\nc   d\te\n", {"c", "d", "e"}},
                                         ListCase{"first\nx y", {"x", "y"}},
                                         ListCase{"a b\n   \n", {}},  // a blank last line wins
                                         ListCase{"\n", {}}, ListCase{"a\n\n", {"a"}}));

class PathReaders : public testing::Test {
  protected:
    testkit::TempDir dir;
    testkit::LogCapture logs;
};

TEST_F(PathReaders, ReadFilesWithAnyLineEnds) {
    // "\r\n", a lone "\r" and "\n" all end a line.
    testkit::write_file(dir / "kv", "A=1\r\nB=2\rC=3\n");
    EXPECT_EQ(pairs_of(read_file_to_dict((dir / "kv").string(), "=")),
              (Pairs{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
    testkit::write_file(dir / "cmdline", "BOOT_IMAGE=/vmlinuz ro quiet\n");
    EXPECT_THAT(read_file_to_list((dir / "cmdline").string()),
                ElementsAre("BOOT_IMAGE=/vmlinuz", "ro", "quiet"));
    EXPECT_THAT(logs.at(Level::DEBUG),
                ElementsAre("read data from " + (dir / "kv").string() + " done",
                            "read data from " + (dir / "cmdline").string() + " done"));
}

TEST_F(PathReaders, EveryFailureIsOneErrorLineAndTheEmptyResult) {
    const std::string missing = (dir / "missing").string();
    EXPECT_THAT(read_file_to_list(missing), IsEmpty());
    // A folder, a junk line, a byte the reader cannot decode and a dangling link fail the same way
    // as a missing path.
    EXPECT_THAT(read_file_to_dict(dir.str(), "="), IsEmpty());
    testkit::write_file(dir / "junk", "A=1\njunk\n");
    EXPECT_THAT(read_file_to_dict((dir / "junk").string(), "="), IsEmpty());
    testkit::write_file(dir / "latin1", "A=caf\xe9\n");
    EXPECT_THAT(read_file_to_dict((dir / "latin1").string(), "="), IsEmpty());
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_THAT(read_file_to_list((dir / "dangling").string()), IsEmpty());

    const auto errors = logs.at(Level::ERROR);
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "read file error, path " + missing + " not exist");
    EXPECT_EQ(errors[1], "read file error, path " + dir.str() + " is not file");
    EXPECT_EQ(errors[2],
              "read data from " + (dir / "junk").string() + " failed: list index out of range");
    // Only the prefix of the decode failure's message is checked.
    EXPECT_THAT(errors[3],
                testing::StartsWith("read data from " + (dir / "latin1").string() + " failed: "));
    // A dangling link reports "not exist" like a missing path, since existence is judged through
    // the link.
    EXPECT_EQ(errors[4], "read file error, path " + (dir / "dangling").string() + " not exist");
}

TEST_F(PathReaders, UnreadableFileIsAReadFailure) {
    // Root ignores permission bits, so the case cannot fail for it.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    testkit::write_file(dir / "secret", "a\n");
    fs::permissions(dir / "secret", fs::perms::none);
    EXPECT_THAT(read_file_to_list((dir / "secret").string()), IsEmpty());
    EXPECT_THAT(logs.at(Level::ERROR), ElementsAre(testing::HasSubstr("Permission denied")));
}

struct QuotedCase {
    const char* key;
    std::optional<std::string> expected;
};

void PrintTo(const QuotedCase& c, std::ostream* os) {
    *os << runtime::repr(c.key);
}

class QuotedValues : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedValues, AreCutBetweenTheFirstTwoQuotes) {
    testkit::TempDir dir;
    testkit::write_file(
        dir / "os-release",
        "NAME=\"Red Hat\"\nID=\"rhel\"\nOTHER=\"rhel\"\nEMPTY=\"\"\nA=\"x=y\"\nONE=\"open\n"
        "BARE=centos\nid=\"lower\"\n");
    EXPECT_EQ(get_key_value_from_file((dir / "os-release").string(), GetParam().key),
              GetParam().expected);
}

// Lines split as in the dict parser, so A="x=y" keeps only the text before the second "="; the
// text after the first quote, up to a closing quote or the line's end, is returned. An unquoted
// value and a missing key give nullopt, and keys are case-sensitive. ID is expected as "redhat"
// though the file holds "rhel", while OTHER with the same text returns it unchanged.
INSTANTIATE_TEST_SUITE_P(Table, QuotedValues,
                         testing::Values(QuotedCase{"NAME", "Red Hat"}, QuotedCase{"ID", "redhat"},
                                         QuotedCase{"OTHER", "rhel"}, QuotedCase{"EMPTY", ""},
                                         QuotedCase{"A", "x"}, QuotedCase{"ONE", "open"},
                                         QuotedCase{"id", "lower"},
                                         QuotedCase{"BARE", std::nullopt},
                                         QuotedCase{"MISSING", std::nullopt}));

TEST_F(PathReaders, KeyLookupFailuresAreLogged) {
    testkit::write_file(dir / "os-release", "ID=\"centos\"\n");
    const std::string path = (dir / "os-release").string();
    // A missing key logs one error naming the key and file.
    EXPECT_EQ(get_key_value_from_file(path, "VERSION"), std::nullopt);
    EXPECT_THAT(logs.at(Level::ERROR), ElementsAre("file " + path + " can't find the key VERSION"));
    logs.clear();
    const std::string missing = (dir / "missing").string();
    // A missing file logs the reader's error and then a dict error, and also returns nullopt.
    EXPECT_EQ(get_key_value_from_file(missing, "ID"), std::nullopt);
    EXPECT_THAT(logs.at(Level::ERROR),
                ElementsAre("read file error, path " + missing + " not exist",
                            "read " + missing + " to dict error"));
}

TEST(Writers, BuildASectionedFileThatReadsBack) {
    testkit::TempDir dir;
    const std::string path = (dir / "result").string();
    const mode_t old_mask = ::umask(022);
    // A topic becomes "[name]", an item "key=value", a Json array a list with single-quoted
    // strings, and a plain value its own line; a repeated key is appended again rather than
    // replaced. A file created here is 0600 under umask 022.
    write_topic_to_file(path, "Check");
    write_item_to_file(path, "result", "pass");
    write_item_to_file(path, "count", 3);
    write_item_to_file(path, "pair", runtime::Json::array({"a", 1}));
    write_lines_to_file(path, runtime::Json::array({"x", "y"}));
    write_lines_to_file(path, "done");
    write_item_to_file(path, "result", "again");
    ::umask(old_mask);

    EXPECT_EQ(testkit::read_file(path),
              "[Check]\nresult=pass\ncount=3\npair=['a', 1]\n['x', 'y']\ndone\nresult=again\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Writers, KeepAnExistingFileAndItsMode) {
    testkit::TempDir dir;
    const auto path = dir / "notes";
    testkit::write_file(path, "old\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read);
    // Appending keeps the old text and the file's 0740 mode.
    write_lines_to_file(path.string(), "new");
    EXPECT_EQ(testkit::read_file(path), "old\nnew\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read);
    // A missing parent folder throws FileNotFoundError instead of being created.
    EXPECT_THROW(write_lines_to_file((dir / "no" / "dir").string(), "x"),
                 runtime::FileNotFoundError);
}

TEST(RemoveDir, RemovesTreesButNeverFollowsLinks) {
    testkit::TempDir dir;
    testkit::write_file(dir / "keep" / "file", "k");
    testkit::write_file(dir / "tree" / "sub" / "file", "t");
    fs::create_directory_symlink(dir / "keep", dir / "tree" / "link");
    // The link inside the tree is removed without following it, so the folder it points to keeps
    // its file.
    remove_dir((dir / "tree").string());
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_TRUE(fs::exists(dir / "keep" / "file"));

    // A missing path and a plain file are both left alone without an error.
    EXPECT_NO_THROW(remove_dir((dir / "missing").string()));
    EXPECT_NO_THROW(remove_dir((dir / "keep" / "file").string()));
    EXPECT_TRUE(fs::exists(dir / "keep" / "file"));

    fs::create_directory_symlink(dir / "keep", dir / "alias");
    // A path that is itself a link to a folder throws OSError, and both the link and its target
    // stay.
    EXPECT_THROW(remove_dir((dir / "alias").string()), runtime::OSError);
    EXPECT_TRUE(fs::is_symlink(dir / "alias"));
    EXPECT_TRUE(fs::exists(dir / "keep" / "file"));
}

}  // namespace
}  // namespace vorn::actor
