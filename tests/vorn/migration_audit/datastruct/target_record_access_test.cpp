#include "vorn/migration_audit/datastruct/target_record_access.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "testkit/launcher_run.hpp"
#include "testkit/repo_fixture.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/database_check.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/download_stop.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/sha256.hpp"

namespace vorn::target_record_access {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using repo_test::HttpServer;
using repo_test::RudeServer;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

// The [download] settings live in /etc, which only the test sandbox makes throwaway.
void write_download_config(const std::string& lines) {
    if (!testkit::in_sandbox())
        throw std::runtime_error("configuration tests run only inside tests/sandbox");
    testkit::write_file(DOWNLOAD_CONFIG_FILE, "[download]\n" + lines);
}

std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const BaseCustomException& e) {
        return e.what();
    }
    return "no error";
}

std::vector<std::string> uuid_dirs(const fs::path& source_dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(source_dir)) {
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    return names;
}

class TargetRecordAccessTest : public testing::Test {
  protected:
    void SetUp() override { write_download_config("quiet = true\ntimeout = 2\n"); }

    // A repository of the two test packages below tmp/name.
    fs::path repo(const std::string& name, const std::string& options = "") {
        const fs::path dir = tmp / "repos" / name;
        repo_test::make_repo(dir, repo_test::shared_rpms({"alpha", "beta"}), options);
        return dir;
    }

    std::string out() const { return (tmp / "out").string(); }

    testkit::TempDir tmp;
};

TEST_F(TargetRecordAccessTest, FetchesVerifiesAndUnpacksAnHttpRepository) {
    const fs::path dir = repo("main");
    HttpServer server(tmp / "repos");
    const std::string address = server.url("main");
    DestDatabaseOperate store;
    testkit::LogCapture logs;
    store.add_source("  " + address + "/ ", out());

    EXPECT_EQ(store.output_dir, out());
    ASSERT_EQ(store.dest_data.size(), 1u);
    const std::string data_dir = store.dest_data.at(address);
    EXPECT_THAT(data_dir, StartsWith(out() + "/source/"));
    EXPECT_TRUE(std::regex_match(
        fs::path(data_dir).filename().string(),
        std::regex("[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_EQ(fs::status(out() + "/source").permissions(), fs::perms(0750));
    EXPECT_EQ(fs::status(data_dir).permissions(), fs::perms(0750));

    const auto primaries = store.find_file_by_suffix("primary.sqlite");
    ASSERT_THAT(primaries, SizeIs(1));
    const std::string primary = primaries[0];
    EXPECT_EQ(fs::path(primary).filename(), repo_test::repodata_file(dir, "primary.sqlite").stem());
    EXPECT_EQ(testkit::read_file(primary).substr(0, 15), "SQLite format 3");
    const std::string filelists =
        DestDatabaseOperate::find_file_by_suffix_and_path("filelists.sqlite", primary);
    EXPECT_THAT(filelists, EndsWith("-filelists.sqlite"));
    EXPECT_TRUE(fs::exists(fs::path(data_dir) / "repomd.xml"));
    EXPECT_EQ(DestDatabaseOperate::find_file_by_suffix_and_path("other.sqlite", primary), "");
    // Only the two databases were fetched, and both were unpacked in place.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_dir), fs::directory_iterator()), 3);

    EXPECT_EQ(store.path_to_url.at(primary), address);
    EXPECT_EQ(store.path_to_url.at(filelists), address);
    EXPECT_EQ(store.path_to_url.at(out() + "/source/url_path.json"), "");
    const auto map = utils::load_json_file(out() + "/source/url_path.json");
    EXPECT_EQ(map, runtime::Json({{address, data_dir}}));

    EXPECT_THAT(logs.at(Level::INFO),
                AllOf(Contains("start download source database ..."),
                      Contains("download source for " + address + "..."),
                      Contains("results are saved in " + data_dir),
                      Contains("downloading " + address + "/repodata/repomd.xml ...")));
    EXPECT_THAT(logs.at(Level::ERROR), IsEmpty());
}

TEST_F(TargetRecordAccessTest, FileAddressesAndGzipDatabasesWork) {
    repo("gz", "--compress-type=gz");
    DestDatabaseOperate store;
    const std::string address = "file://" + (tmp / "repos" / "gz").string();
    store.add_source(address, out());
    const auto primaries = store.find_file_by_suffix("primary.sqlite");
    ASSERT_THAT(primaries, SizeIs(1));
    EXPECT_EQ(testkit::read_file(primaries[0]).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(store.path_to_url.at(primaries[0]), address);
    EXPECT_FALSE(fs::exists(primaries[0] + ".gz"));
}

// A relative path the user gave (a relationship file) must mean the same file after the
// fetch as before it, also when the fetch fails half-way.
TEST_F(TargetRecordAccessTest, TheFetchLeavesTheWorkingDirectoryAlone) {
    repo("main");
    HttpServer server(tmp / "repos");
    fs::create_directories(tmp / "work");
    testkit::write_file(tmp / "work" / "rel.json", "{}");
    const fs::path before = fs::current_path();
    fs::current_path(tmp / "work");
    for (const std::string& address :
         {server.url("main"), "file://" + (tmp / "repos" / "main").string(),
          server.url("absent")}) {
        DestDatabaseOperate store;
        try {
            store.add_source(address, out());
        } catch (const BaseCustomException&) {
        }
        EXPECT_EQ(fs::current_path(), tmp / "work") << address;
        EXPECT_TRUE(fs::exists("rel.json")) << address;
    }
    fs::current_path(before);
}

TEST_F(TargetRecordAccessTest, DatabasesOfOtherCompressionsAreVerifiedAndLeftPacked) {
    repo("xz", "--compress-type=xz");
    DestDatabaseOperate store;
    store.add_source("file://" + (tmp / "repos" / "xz").string(), out());
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite"), IsEmpty());
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite.xz"), SizeIs(1));
}

TEST_F(TargetRecordAccessTest, SourceListsAreTrimmedAndDeduplicated) {
    repo("one");
    repo("two");
    const std::string one = "file://" + (tmp / "repos" / "one").string();
    const std::string two = "file://" + (tmp / "repos" / "two").string();
    // Old files of an earlier run disappear with the old tree.
    testkit::write_file(tmp / "out" / "source" / "stale" / "old-primary.sqlite", "old");
    DestDatabaseOperate store;
    store.add_source(one + "/ , ,/," + two + "," + one, out());
    EXPECT_THAT(uuid_dirs(tmp / "out" / "source"), SizeIs(2));
    EXPECT_FALSE(fs::exists(tmp / "out" / "source" / "stale"));
    const auto map = utils::load_json_file(out() + "/source/url_path.json");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.contains(one));
    EXPECT_TRUE(map.contains(two));
    const auto primaries = store.find_file_by_suffix("primary.sqlite");
    ASSERT_THAT(primaries, SizeIs(2));
    EXPECT_NE(store.path_to_url.at(primaries[0]), store.path_to_url.at(primaries[1]));
}

TEST_F(TargetRecordAccessTest, ABlankInTheOutputPathDoesNotSpoilTheCheck) {
    repo("main");
    DestDatabaseOperate store;
    store.add_source("file://" + (tmp / "repos" / "main").string(), (tmp / "out put").string());
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
}

TEST_F(TargetRecordAccessTest, MissingRepositoryFailsAfterFourRunsWithoutLeavingATarget) {
    HttpServer server(tmp.path());
    DestDatabaseOperate store;
    const std::string address = server.url("nothing-here");
    testkit::LogCapture logs;
    EXPECT_EQ(failure_of([&] { store.add_source(address, out()); }),
              "download file error " + address + "/repodata/repomd.xml");
    const auto dirs = uuid_dirs(tmp / "out" / "source");
    ASSERT_THAT(dirs, SizeIs(1));
    EXPECT_TRUE(fs::is_empty(tmp / "out" / "source" / dirs[0]));
    EXPECT_FALSE(fs::exists(tmp / "out" / "source" / "url_path.json"));
    EXPECT_EQ(store.output_dir, "");
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite"), IsEmpty());
    EXPECT_THAT(store.dest_data, SizeIs(1));
}

TEST_F(TargetRecordAccessTest, DroppedOrCutConnectionsAreRetriedAndThenFail) {
    write_download_config("quiet = true\ntimeout = 1\n");
    const std::string replies[] = {
        "",  // closed without a word
        "HTTP/1.0 200 OK\r\nContent-Length: 4000\r\n\r\n<?xml version=\"1.0\"?><repomd>",
    };
    for (const auto& reply : replies) {
        RudeServer server(reply);
        DestDatabaseOperate store;
        EXPECT_EQ(store.timeout, 1);
        const std::string address = server.url("repo");
        EXPECT_EQ(failure_of([&] { store.add_source(address, out()); }),
                  "download file error " + address + "/repodata/repomd.xml");
        EXPECT_GE(server.connections(), 4);
        const auto dirs = uuid_dirs(tmp / "out" / "source");
        ASSERT_THAT(dirs, SizeIs(1));
        EXPECT_TRUE(fs::is_empty(tmp / "out" / "source" / dirs[0]))
            << "partial download left behind";
    }
}

TEST_F(TargetRecordAccessTest, DatabasesThatFailTheirDigestAreFetchedFourTimesThenRefused) {
    struct Case {
        std::string name;
        std::string tamper;  // shell line run in the repodata folder
    };
    const Case cases[] = {
        {"changed", "f=$(ls *-primary.sqlite.bz2) && echo other | bzip2 > $f"},
        {"unprefixed",
         "f=$(ls *-primary.sqlite.bz2) && mv $f primary.sqlite.bz2 && sed -i "
         "\"s|$f|primary.sqlite.bz2|\" repomd.xml"},
        {"capitals",
         "f=$(ls *-primary.sqlite.bz2) && g=$(echo $f | sed 's/^[0-9a-f]*/\\U&/') && mv $f $g && "
         "sed -i \"s|$f|$g|\" repomd.xml"},
    };
    for (const auto& c : cases) {
        const fs::path dir = repo(c.name);
        repo_test::sh(dir / "repodata", c.tamper);
        const fs::path served = repo_test::repodata_file(dir, "primary.sqlite");
        const std::string digest = runtime::sha256_file(served.string());
        DestDatabaseOperate store;
        testkit::LogCapture logs;
        const std::string address = "file://" + dir.string();
        const std::string out_dir = (tmp / ("out-" + c.name)).string();
        EXPECT_EQ(failure_of([&] { store.add_source(address, out_dir); }),
                  "download file error " + address + "/repodata/" + served.filename().string());
        const std::string result_path =
            store.dest_data.at(address) + "/" + served.filename().string();
        EXPECT_THAT(logs.at(Level::ERROR),
                    ElementsAre("check file " + result_path + " error, sha256: " + digest,
                                "check file " + result_path + " error, sha256: " + digest,
                                "check file " + result_path + " error, sha256: " + digest,
                                "check file " + result_path + " error, sha256: " + digest))
            << c.name;
        EXPECT_FALSE(fs::exists(result_path));
    }
}

TEST_F(TargetRecordAccessTest, IndexProblems) {
    const fs::path dir = repo("main");
    const std::string address = "file://" + dir.string();

    testkit::write_file(dir / "repodata" / "repomd.xml", "<repomd><data><location href='x'/>");
    DestDatabaseOperate broken;
    EXPECT_THROW(broken.add_source(address, out()), runtime::ValueError);

    // An index naming no database: nothing but the index is fetched.
    testkit::write_file(dir / "repodata" / "repomd.xml",
                        "<repomd xmlns='http://linux.duke.edu/metadata/repo'><data type='primary'>"
                        "<location href='repodata/x-primary.xml.gz'/></data></repomd>");
    DestDatabaseOperate empty;
    empty.add_source(address, out());
    EXPECT_THAT(empty.find_file_by_suffix("xml"), ElementsAre(EndsWith("/repomd.xml")));
    EXPECT_THAT(empty.find_file_by_suffix("sqlite*"), IsEmpty());

    // Every attribute counts, trimmed, whatever its name.
    testkit::write_file(
        dir / "repodata" / "repomd.xml",
        "<repomd><data><location href='repodata/x-primary.xml.gz' xml:base=' primary.sqlite '/>"
        "</data></repomd>");
    DestDatabaseOperate based;
    EXPECT_EQ(failure_of([&] { based.add_source(address, out()); }),
              "download file error " + address + "/primary.sqlite");
}

TEST_F(TargetRecordAccessTest, UnknownSourcesAndSchemes) {
    DestDatabaseOperate store;
    const auto refused = [](const std::string& source) {
        return "repository source \"" + source +
               "\" is neither an address (http://, https:// or file:///) nor an existing folder of "
               "downloaded metadata";
    };
    EXPECT_EQ(failure_of([&] { store.add_source("  ", out()); }), refused(""));
    EXPECT_EQ(failure_of([&] { store.add_source("ftp://host/repo", out()); }),
              refused("ftp://host/repo"));
    EXPECT_EQ(failure_of([&] { store.add_source(",file:///x", out()); }), refused(",file:///x"));
    EXPECT_FALSE(fs::exists(tmp / "out"));
    EXPECT_THAT(store.dest_data, IsEmpty());

    repo("main");
    testkit::LogCapture logs;
    EXPECT_EQ(failure_of([&] {
                  store.add_source("file://" + (tmp / "repos" / "main").string() + ",ftp://h/r",
                                   out());
              }),
              "can not download ftp://h/r/repodata/repomd.xml");
    EXPECT_THAT(logs.at(Level::INFO), Contains("downloading ftp://h/r/repodata/repomd.xml ..."));
}

TEST_F(TargetRecordAccessTest, AFetchedTreeServesAsALocalSourceWhereverItLies) {
    repo("one");
    repo("two");
    const std::string one = "file://" + (tmp / "repos" / "one").string();
    const std::string two = "file://" + (tmp / "repos" / "two").string();
    DestDatabaseOperate fetched;
    fetched.add_source(one + "," + two, out());
    fs::create_directories(tmp / "copy");
    fs::copy(tmp / "out", tmp / "copy" / "nested", fs::copy_options::recursive);
    testkit::write_file(tmp / "copy" / "loose-primary.sqlite", "x");
    testkit::write_file(tmp / "copy" / ".hidden" / "h-primary.sqlite", "x");

    DestDatabaseOperate local;
    local.add_source((tmp / "copy").string(), "ignored");
    EXPECT_EQ(local.output_dir, (tmp / "copy").string());
    EXPECT_EQ(local.repo_sources, (tmp / "copy").string());
    EXPECT_EQ(local.dest_data, fetched.dest_data);
    const auto primaries = local.find_file_by_suffix("primary.sqlite");
    ASSERT_THAT(primaries, SizeIs(3));
    EXPECT_EQ(primaries[0], (tmp / "copy" / "loose-primary.sqlite").string());
    EXPECT_EQ(local.path_to_url.at(primaries[0]), "");
    std::set<std::string> addresses{local.path_to_url.at(primaries[1]),
                                    local.path_to_url.at(primaries[2])};
    EXPECT_EQ(addresses, (std::set<std::string>{one, two}));
    EXPECT_EQ(local.path_to_url.at((tmp / "copy" / "nested" / "source" / "url_path.json").string()),
              "");
    EXPECT_FALSE(
        local.path_to_url.contains((tmp / "copy" / ".hidden" / "h-primary.sqlite").string()));

    // A second map directly inside wins, with a warning naming both.
    testkit::write_file(tmp / "copy" / "url_path.json", "{\"http://first\": \"/gone/\"}");
    DestDatabaseOperate doubled;
    testkit::LogCapture logs;
    doubled.add_source((tmp / "copy").string(), "");
    EXPECT_THAT(
        logs.at(Level::WARNING),
        ElementsAre("source data error, please check files ['" +
                    (tmp / "copy" / "url_path.json").string() + "', '" +
                    (tmp / "copy" / "nested" / "source" / "url_path.json").string() + "']"));
    // "/gone/" ends in "/": its empty last component occurs in every path.
    EXPECT_EQ(doubled.path_to_url.at(primaries[1]), "http://first");
}

TEST_F(TargetRecordAccessTest, LocalTreeWithoutAMapMapsEverythingToNothing) {
    testkit::write_file(tmp / "kb" / "x-primary.sqlite", "x");
    DestDatabaseOperate store;
    store.add_source((tmp / "kb").string(), "");
    EXPECT_THAT(store.dest_data, IsEmpty());
    EXPECT_EQ(store.path_to_url.at((tmp / "kb" / "x-primary.sqlite").string()), "");
}

TEST_F(TargetRecordAccessTest, SuffixSearchIsCachedPerTrimmedSuffix) {
    testkit::write_file(tmp / "kb" / "a" / "x-primary.sqlite", "x");
    testkit::write_file(tmp / "kb" / "a" / "y-primary.sqlite.bz2", "x");
    DestDatabaseOperate store;
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite"), IsEmpty());
    EXPECT_TRUE(store.suffix_to_path.empty());
    store.add_source((tmp / "kb").string(), "");
    const auto& first = store.find_file_by_suffix("primary.sqlite");
    EXPECT_THAT(first, ElementsAre((tmp / "kb" / "a" / "x-primary.sqlite").string()));
    testkit::write_file(tmp / "kb" / "b-primary.sqlite", "x");
    EXPECT_EQ(&store.find_file_by_suffix("  primary.sqlite "), &first);
    EXPECT_THAT(first, SizeIs(1));
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite*"), SizeIs(3));
}

TEST_F(TargetRecordAccessTest, SiblingLookupFailsForAMissingDirectory) {
    EXPECT_THROW(DestDatabaseOperate::find_file_by_suffix_and_path("filelists.sqlite",
                                                                   "/nowhere/x-primary.sqlite"),
                 runtime::FileNotFoundError);
    EXPECT_THROW(
        DestDatabaseOperate::find_file_by_suffix_and_path("filelists.sqlite", "x-primary.sqlite"),
        runtime::FileNotFoundError);
}

TEST_F(TargetRecordAccessTest, DownloadSettings) {
    struct Case {
        std::string config;
        std::vector<std::string> cmd;
        int timeout;
    };
    const Case cases[] = {
        {"quiet = TRUE\ncheck_certificate = False\ntimeout = 30\n",
         {"wget", "-q", "--no-check-certificate"},
         30},
        {"quiet = yes\ncheck_certificate = no\ntimeout = 30s\n", {"wget"}, 100},
        {"timeout = 1\n", {"wget"}, 1},
        {"timeout =\n", {"wget"}, 100},
        {"", {"wget"}, 100},
    };
    for (const auto& c : cases) {
        write_download_config(c.config);
        DestDatabaseOperate store;
        EXPECT_EQ(store.download_cmd, c.cmd) << c.config;
        EXPECT_EQ(store.timeout, c.timeout) << c.config;
    }
}

// A time-out that would end every download at once is refused where a download is about
// to start, naming the file, the key and the value; metadata already on disk needs none.
TEST_F(TargetRecordAccessTest, TimeoutThatCannotWorkIsRefusedOnlyForADownload) {
    repo("main");
    const std::string address = "file://" + (tmp / "repos" / "main").string();
    DestDatabaseOperate fetched;
    fetched.add_source(address, out());
    const struct {
        std::string value;
        std::string read_as;
    } cases[] = {{"0", "0"}, {"-5", "-5"}, {" +0 ", "0"}, {"-0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        write_download_config("timeout = " + c.value + "\n");
        DestDatabaseOperate local;
        local.add_source(out(), "ignored");
        EXPECT_THAT(local.find_file_by_suffix("primary.sqlite"), SizeIs(1));

        DestDatabaseOperate store;
        const std::string failure =
            failure_of([&] { store.add_source(address, (tmp / "again").string()); });
        EXPECT_EQ(failure, DOWNLOAD_CONFIG_FILE + ": [download] timeout is \"" + c.read_as +
                               "\"; expected a number of seconds above 0");
    }
}

TEST_F(TargetRecordAccessTest, PasswordsNeverReachTheLog) {
    const fs::path dir = repo("main");
    HttpServer server(tmp / "repos");
    const std::string address = "http://reader:s3cret@" + server.url("main").substr(7);
    DestDatabaseOperate store;
    testkit::LogCapture logs;
    store.add_source(address, out());
    EXPECT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
    for (const auto& line : logs.messages()) EXPECT_THAT(line, Not(HasSubstr("s3cret")));
    EXPECT_THAT(logs.at(Level::INFO), Contains(HasSubstr("reader:******@127.0.0.1")));

    const std::string bad = "http://reader:s3cret@127.0.0.1:1/none";
    EXPECT_EQ(failure_of([&] { store.add_source(bad, out()); }),
              "download file error http://reader:******@127.0.0.1:1/none/repodata/repomd.xml");
    for (const auto& line : logs.messages()) EXPECT_THAT(line, Not(HasSubstr("s3cret")));
}

// Runs in a repository's repodata folder: rewrites its primary database with the SQL
// given, packs it again under its new digest and names that in the index.
const char* const kRewritePrimary = R"PY(
import bz2, glob, hashlib, os, sqlite3, sys
(old,) = glob.glob('*-primary.sqlite.bz2')
open('p.sqlite', 'wb').write(bz2.decompress(open(old, 'rb').read()))
db = sqlite3.connect('p.sqlite')
db.executescript(sys.argv[1])
db.commit()
db.close()
data = bz2.compress(open('p.sqlite', 'rb').read())
os.remove('p.sqlite')
os.remove(old)
new = hashlib.sha256(data).hexdigest() + '-primary.sqlite.bz2'
open(new, 'wb').write(data)
index = open('repomd.xml').read()
open('repomd.xml', 'w').write(index.replace(old, new))
)PY";

// Runs in a repository's repodata folder: adds to the index `count` bzip2 files that each
// unpack to a valid database of `mib` MiB, named like primary databases. The filler is
// zeros (small files that unpack to much) unless a third argument asks for random bytes
// (files about as large packed as unpacked).
const char* const kAddBombs = R"PY(
import bz2, hashlib, os, sqlite3, sys
count, mib = int(sys.argv[1]), int(sys.argv[2])
fill = sys.argv[3] if len(sys.argv) > 3 else 'zeroblob'
db = sqlite3.connect('bomb.sqlite')
db.execute('CREATE TABLE filler (b BLOB)')
db.executemany('INSERT INTO filler VALUES (%s(?))' % fill, [(1 << 20,)] * mib)
db.commit()
db.close()
data = bz2.compress(open('bomb.sqlite', 'rb').read())
os.remove('bomb.sqlite')
entries = ''
for i in range(count):
    name = hashlib.sha256(data).hexdigest() + '-bomb%d-primary.sqlite.bz2' % i
    open(name, 'wb').write(data)
    entries += '<data type="bomb%d"><location href="repodata/%s"/></data>' % (i, name)
index = open('repomd.xml').read()
open('repomd.xml', 'w').write(index.replace('</repomd>', entries + '</repomd>'))
)PY";

// A repository database may not make its rows large by itself: a column computed from
// an expression, a view or a virtual table in a table's place, a long default copied
// into every row. The fetch refuses it, naming the repository, and keeps nothing.
TEST_F(TargetRecordAccessTest, ADatabaseWhoseSchemaCouldMakeHugeRowsIsRefused) {
    struct Case {
        std::string name;
        std::string sql;
        std::string fault;
    };
    const Case cases[] = {
        {"generated",
         "ALTER TABLE packages ADD COLUMN big GENERATED ALWAYS AS (hex(zeroblob(16777216)))",
         "its column packages.big is generated"},
        {"view",
         "DROP TABLE packages; CREATE VIEW packages AS SELECT 1 AS pkgKey, "
         "hex(zeroblob(16777216)) AS description",
         "it holds the view packages"},
        {"virtual", "DROP TABLE files; CREATE VIRTUAL TABLE files USING fts5(name, type, pkgKey)",
         "it holds the virtual table files"},
        {"default",
         "ALTER TABLE packages ADD COLUMN big TEXT DEFAULT '" + std::string(64, 'x') + "'",
         "its column packages.big has a default longer than 32 characters"},
    };
    testkit::write_file(tmp / "rewrite.py", kRewritePrimary);
    for (const auto& c : cases) {
        repo_test::sh(repo(c.name) / "repodata",
                      "python3 '" + (tmp / "rewrite.py").string() + "' \"" + c.sql + "\"");
    }
    HttpServer server(tmp / "repos");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = server.url(c.name);
        const std::string out_dir = (tmp / ("out-" + c.name)).string();
        DestDatabaseOperate store;
        const std::string failure = failure_of([&] { store.add_source(address, out_dir); });
        EXPECT_THAT(failure, StartsWith("destination repository " + address + ": "));
        EXPECT_THAT(failure, EndsWith("-primary.sqlite is refused: " + c.fault));
        EXPECT_TRUE(fs::is_empty(store.dest_data.at(address))) << "data left behind";
    }

    // A folder of metadata fetched before is checked the same way when the audit takes it.
    repo("sound");
    DestDatabaseOperate fetched;
    fetched.add_source("file://" + (tmp / "repos" / "sound").string(), out());
    const std::string primary = fetched.find_file_by_suffix("primary.sqlite").at(0);
    repo_test::sh(tmp.path(), "python3 -c \"import sqlite3; db = sqlite3.connect('" + primary +
                                  "'); db.execute(\\\"" + cases[0].sql + "\\\"); db.commit()\"");
    DestDatabaseOperate local;
    local.add_source(out(), "ignored");
    EXPECT_EQ(failure_of([&] { require_databases(local); }),
              "destination repository " + out() + ": " + fs::path(primary).filename().string() +
                  " is refused: " + cases[0].fault);
}

// A tmpfs of its own at `path` (size and inode options as mount takes them) while the
// object lives.
class SmallDisk {
  public:
    SmallDisk(const fs::path& path, const std::string& options) : path_(path) {
        fs::create_directories(path_);
        if (::mount("vorn-small", path_.c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error("cannot mount a tmpfs on " + path_.string());
    }
    ~SmallDisk() { ::umount2(path_.c_str(), MNT_DETACH); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

  private:
    fs::path path_;
};

// Tiny files that each unpack to much: each alone would fit the disk, together they fill
// it. The fetch stops when the run's metadata passes its budget (here the space free on a
// small disk) and leaves nothing of it behind.
TEST_F(TargetRecordAccessTest, ManySmallBombsMeetOneBudgetForTheWholeRun) {
    const fs::path disk = tmp / "disk";
    const SmallDisk small(disk, "size=64m");
    testkit::write_file(tmp / "bombs.py", kAddBombs);
    repo_test::sh(repo("bombs") / "repodata", "python3 '" + (tmp / "bombs.py").string() + "' 4 20");
    HttpServer server(tmp / "repos");
    const std::string address = server.url("bombs");
    const std::string out_dir = (disk / "out").string();
    DestDatabaseOperate store;
    const std::string failure = failure_of([&] { store.add_source(address, out_dir); });
    EXPECT_THAT(failure, StartsWith("destination repository " + address + ": unpacking "));
    EXPECT_THAT(failure, HasSubstr("-bomb3-primary.sqlite.bz2 stopped: "));
    EXPECT_THAT(failure, HasSubstr(" free in " + out_dir + "/source"));
    EXPECT_TRUE(fs::is_empty(store.dest_data.at(address))) << "data left behind";
    EXPECT_GT(fs::space(disk).available, std::uintmax_t{60} << 20);
}

// A server that sends the index without end, and a local index far larger than any real
// one: the download is stopped at the index's bound, once, and nothing stays.
TEST_F(TargetRecordAccessTest, AnIndexDownloadIsCutAtItsBound) {
    RudeServer endless("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<repomd>", 256 << 20);
    testkit::write_file(tmp / "repos" / "huge" / "repodata" / "repomd.xml",
                        "<repomd>" + std::string(3 << 20, ' ') + "</repomd>");
    for (const std::string& address :
         {endless.url("repo"), "file://" + (tmp / "repos" / "huge").string()}) {
        SCOPED_TRACE(address);
        DestDatabaseOperate store;
        EXPECT_EQ(failure_of([&] { store.add_source(address, out()); }),
                  "download of " + address +
                      "/repodata/repomd.xml stopped at 1 MiB, more than the metadata fetch "
                      "allows for this file");
        EXPECT_TRUE(fs::is_empty(store.dest_data.at(address))) << "data left behind";
    }
    EXPECT_EQ(endless.connections(), 1);
    EXPECT_LT(endless.streamed(), std::size_t{32} << 20);
}

// Listens on 127.0.0.1 and never answers: a connection is taken by the kernel, and the
// request then waits until the download's time-out.
class SilentServer {
  public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("silent server: cannot listen");
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(TargetRecordAccessTest, APasswordStaysMaskedWhenTheDownloadTimesOut) {
    write_download_config("quiet = true\ntimeout = 1\n");
    SilentServer server;
    const std::string address =
        "http://reader:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/repo";
    DestDatabaseOperate store;
    testkit::LogCapture logs;
    EXPECT_EQ(failure_of([&] { store.add_source(address, out()); }),
              "download file error http://reader:******@127.0.0.1:" +
                  std::to_string(server.port()) + "/repo/repodata/repomd.xml");
    const auto errors = logs.at(Level::ERROR);
    // The command line carries the address with its user name alone.
    EXPECT_THAT(errors, Contains(AllOf(StartsWith("Command timeout : ['wget'"),
                                       HasSubstr("'-e', 'netrc=on', 'http://reader@127.0.0.1:" +
                                                 std::to_string(server.port()) +
                                                 "/repo/repodata/repomd.xml', '-O'"))));
    for (const auto& line : logs.messages()) EXPECT_THAT(line, Not(HasSubstr("s3cret")));
}

// Metadata that takes most of the free space of its file system is fetched: every file
// fits, though packed and unpacked databases together, counted whether still on disk or
// not, would not. Each case puts two databases of 4 MiB of random bytes (about as large
// packed) on a disk of 14 MiB, where they end at some 60% of the free space.
TEST_F(TargetRecordAccessTest, MetadataThatFitsTheFreeSpaceIsFetched) {
    struct Case {
        std::string name;
        std::vector<std::string> repositories;  // each with one random database
    };
    const Case cases[] = {
        {"one repository", {"both"}},
        {"two repositories", {"first", "second"}},
    };
    testkit::write_file(tmp / "bombs.py", kAddBombs);
    repo_test::sh(repo("both") / "repodata",
                  "python3 '" + (tmp / "bombs.py").string() + "' 2 4 randomblob");
    for (const std::string name : {"first", "second"}) {
        repo_test::sh(repo(name) / "repodata",
                      "python3 '" + (tmp / "bombs.py").string() + "' 1 4 randomblob");
    }
    HttpServer server(tmp / "repos");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disk = tmp / ("disk-" + std::to_string(&c - cases));
        const SmallDisk small(disk, "size=14m");
        std::string sources;
        for (const auto& name : c.repositories) sources += server.url(name) + ",";
        DestDatabaseOperate store;
        EXPECT_EQ(failure_of([&] { store.add_source(sources, (disk / "out").string()); }),
                  "no error");
        EXPECT_THAT(store.find_file_by_suffix("-primary.sqlite"),
                    SizeIs(2 + c.repositories.size()));
        EXPECT_THAT(store.find_file_by_suffix(".bz2"), IsEmpty());
        EXPECT_GT(fs::space(disk).available, std::uintmax_t{5} << 20);
    }
}

// When the disk or a bound stops the fetch, the error names which: the free space, the
// run's budget or the cap of one file, with figures in a unit that fits them. A download
// program's own word for a full disk reaches the error.
TEST_F(TargetRecordAccessTest, TheErrorNamesWhatStoppedTheFetch) {
    struct Case {
        std::string name;
        std::string disk;  // tmpfs options for the output folder; empty: the test's folder
        std::string config;
        std::function<void(FetchLimits&)> limit;
        bool local;  // file:/// (cp) rather than http (wget)
        std::vector<std::string> said;
    };
    repo("main");
    const std::int64_t index_size =
        fs::file_size(tmp / "repos" / "main" / "repodata" / "repomd.xml");
    const auto none = [](FetchLimits&) {};
    const Case cases[] = {
        {"a 16 KiB file system", "size=16k", "quiet = true", none, false, {" free in "}},
        {"the run's budget while unpacking",
         "",
         "quiet = true",
         [](FetchLimits& limits) { limits.run_bytes = 16 << 10; },
         false,
         {"-primary.sqlite.bz2 stopped: decompress files size exceeds the maximum. The metadata "
          "of one run may take 16 KiB, of which "}},
        {"the run's budget while downloading",
         "",
         "quiet = true",
         [&](FetchLimits& limits) { limits.run_bytes = index_size + 1024; },
         false,
         {"-primary.sqlite.bz2 stopped at 1 KiB, what was left of the ",
          " that the metadata of one run may take"}},
        {"the cap of one database",
         "",
         "quiet = true",
         [](FetchLimits& limits) { limits.database_bytes = 1536; },
         true,
         {"-primary.sqlite.bz2 stopped at 1.5 KiB, more than the metadata fetch allows for this "
          "file"}},
        // Room for the folders, the fetch's lock and the index, and no more files.
        {"no file left to wget",
         "size=1m,nr_inodes=6",
         "quiet = false",
         none,
         false,
         {" is full (", " were free when the download began): wget: ", "No space left on device"}},
        {"no file left to quiet wget",
         "size=1m,nr_inodes=6",
         "quiet = true",
         none,
         false,
         {" is full (", "wget: ", "No space left on device"}},
        {"no file left to cp",
         "size=1m,nr_inodes=6",
         "quiet = true",
         none,
         true,
         {" is full (", "cp: ", "No space left on device"}},
    };
    HttpServer server(tmp / "repos");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_download_config(c.config + "\ntimeout = 5\n");
        const fs::path disk = tmp / ("disk-" + std::to_string(&c - cases));
        std::optional<SmallDisk> small;
        if (!c.disk.empty()) small.emplace(disk, c.disk);
        const std::string address =
            c.local ? "file://" + (tmp / "repos" / "main").string() : server.url("main");
        DestDatabaseOperate store;
        c.limit(store.limits);
        const std::string failure =
            failure_of([&] { store.add_source(address, (disk / "out").string()); });
        for (const auto& part : c.said) EXPECT_THAT(failure, HasSubstr(part));
        // A figure of a MiB or more would be a bound that played no part.
        EXPECT_FALSE(std::regex_search(failure, std::regex("[0-9] [MG]iB"))) << failure;
        EXPECT_TRUE(fs::is_empty(store.dest_data.at(address))) << "data left behind";
    }
}

// Writes a repository index that names `count` one-byte databases (left packed, as xz),
// each under the digest of its content, beside them in the repodata folder.
const char* const kCrowdedIndex = R"PY(
import hashlib, sys
count = int(sys.argv[1])
digest = hashlib.sha256(b'x').hexdigest()
entries = ''
for i in range(count):
    name = '%s-%d-primary.sqlite.xz' % (digest, i)
    open(name, 'wb').write(b'x')
    entries += '<data type="db%d"><location href="repodata/%s"/></data>' % (i, name)
open('repomd.xml', 'w').write('<repomd>' + entries + '</repomd>')
)PY";

// Real indexes name a handful of databases; one that names thousands is refused before
// any of them is fetched, naming the repository and the count.
TEST_F(TargetRecordAccessTest, AnIndexMayNameOnlyAFewDatabases) {
    struct Case {
        int count;
        std::string failure;  // after the repository address; empty: the fetch succeeds
    };
    const Case cases[] = {
        {16, ""},
        {17,
         ": its index names 17 databases, more than the 16 that one repository index may "
         "name"},
        {3000,
         ": its index names 3000 databases, more than the 16 that one repository index "
         "may name"},
    };
    testkit::write_file(tmp / "crowd.py", kCrowdedIndex);
    for (const auto& c : cases) {
        const std::string name = "crowd" + std::to_string(c.count);
        fs::create_directories(tmp / "repos" / name / "repodata");
        repo_test::sh(tmp / "repos" / name / "repodata",
                      "python3 '" + (tmp / "crowd.py").string() + "' " + std::to_string(c.count));
    }
    HttpServer server(tmp / "repos");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string address = server.url("crowd" + std::to_string(c.count));
        DestDatabaseOperate store;
        testkit::LogCapture logs;
        const std::string failure = failure_of([&] { store.add_source(address, out()); });
        int downloads = 0;
        for (const auto& line : logs.at(Level::INFO)) downloads += line.starts_with("downloading ");
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "no error");
            EXPECT_THAT(store.find_file_by_suffix("-primary.sqlite.xz"), SizeIs(c.count));
            EXPECT_EQ(downloads, 1 + c.count);
        } else {
            EXPECT_EQ(failure, "destination repository " + address + c.failure);
            EXPECT_EQ(downloads, 1) << "only the index is fetched";
        }
    }
}

// A repository that keeps every download waiting until its time-out cannot hold the run
// longer than the fetch's time limit, which its error names.
TEST_F(TargetRecordAccessTest, TheWholeFetchHasATimeLimit) {
    write_download_config("quiet = true\ntimeout = 1\n");
    SilentServer server;
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/repo";
    DestDatabaseOperate store;
    store.limits.run_time = std::chrono::seconds(2);
    EXPECT_EQ(failure_of([&] { store.add_source(address, out()); }),
              "download of " + address +
                  "/repodata/repomd.xml stopped: the metadata fetch of one run may take 2 s, and "
                  "that time is up");
    EXPECT_TRUE(fs::is_empty(store.dest_data.at(address))) << "data left behind";
}

TEST(FetchLimitTexts, DurationsAreWrittenInTheLargestWholeUnit) {
    const std::pair<int, std::string> cases[] = {
        {7200, "2 h"}, {5400, "90 min"}, {120, "2 min"}, {90, "90 s"}, {0, "0 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(duration_text(std::chrono::seconds(seconds)), text) << seconds;
    // A run's own limit reads in hours.
    EXPECT_EQ(duration_text(FetchLimits{}.run_time), "2 h");
}

// What a download program's end says: a bound or a full disk ends the download for good,
// anything else (a network failure, a time-out) leaves it to the next run.
TEST_F(TargetRecordAccessTest, ADownloadStopsForABoundOrAFullDisk) {
    const fs::path disk = tmp / "full";
    const SmallDisk small(disk, "size=16k");
    testkit::write_file(disk / "filler", std::string(16 << 10, 'x'));
    fs::create_directories(tmp / "roomy");
    struct Case {
        std::string name;
        command::CompletedRun run;
        fs::path folder;
        std::optional<std::string> stop;
    };
    const auto full = [](const fs::path& folder) {
        return "failed: the file system of " + folder.string() +
               " is full (12 KiB were free when the download began)";
    };
    const Case cases[] = {
        {"its file grew past the bound",
         {"", -SIGXFSZ, ""},
         tmp / "roomy",
         "stopped at 2 KiB, more than the metadata fetch allows for this file"},
        {"a quiet program on a full disk", {"", 3, ""}, disk, full(disk)},
        {"the program's own words",
         {"", 3, "x\nCannot write to 'f' (No space left on device).\n"},
         tmp / "roomy",
         full(tmp / "roomy") + ": wget: Cannot write to 'f' (No space left on device)."},
        {"a network failure", {"", 4, "Connection refused.\n"}, tmp / "roomy", std::nullopt},
        {"a time-out", {"", std::nullopt, ""}, disk, std::nullopt},
        {"success", {"", 0, ""}, disk, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadBound bound{
            .bytes = 2048, .folder = c.folder.string(), .free_bytes = 12 << 10};
        EXPECT_EQ(download_stop(c.run, bound, "wget"), c.stop);
    }
}

constexpr std::uintmax_t kOneMiB = kMiB;

// Bytes in the files below folder.
std::uintmax_t bytes_below(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    if (!fs::exists(folder)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) bytes += entry.file_size();
    return bytes;
}

// A fetch cut off half-way keeps none of its downloads: a signal that ends the run takes
// its tree at once, and the tree of a run killed outright is emptied by a later run, as a
// failed fetch empties its own. The tree of a fetch still going and a finished one stay.
TEST_F(TargetRecordAccessTest, AFetchCutOffHalfWayLeavesNothingOfItsDownloads) {
    write_download_config("quiet = true\ntimeout = 300\n");
    repo("small");
    const fs::path big = repo("big");
    // The primary database made large (and sparse), so that its download takes minutes.
    fs::resize_file(repo_test::repodata_file(big, "primary.sqlite"), 512 * kMiB);
    HttpServer server(tmp / "repos", {.bytes_per_second = 8 * kMiB});
    // A fetch of the large repository in a process of its own, once its database download
    // is under way.
    const auto fetching = [&](const fs::path& folder) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                DestDatabaseOperate().add_source(server.url("big"), folder.string());
            } catch (...) {
            }
            ::_exit(0);
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (bytes_below(folder) < kOneMiB) {
            if (std::chrono::steady_clock::now() > give_up) {
                ::kill(pid, SIGKILL);
                throw std::runtime_error("the download did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid;
    };
    const auto reaped = [](pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    };
    const fs::path interrupted = tmp / "interrupted";
    const fs::path killed = tmp / "killed";
    const fs::path going = tmp / "going";
    const fs::path finished = tmp / "finished";

    const pid_t interrupted_fetch = fetching(interrupted);
    ::kill(interrupted_fetch, SIGINT);
    const int status = reaped(interrupted_fetch);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_FALSE(fs::exists(interrupted / "source"));

    const pid_t killed_fetch = fetching(killed);
    testkit::kill_process_tree(killed_fetch);
    reaped(killed_fetch);
    ASSERT_GE(bytes_below(killed), kOneMiB);
    const pid_t going_fetch = fetching(going);
    DestDatabaseOperate().add_source(server.url("small"), finished.string());
    const std::uintmax_t finished_bytes = bytes_below(finished);

    EXPECT_TRUE(empty_abandoned_fetch(killed.string()));
    EXPECT_FALSE(empty_abandoned_fetch(going.string()));
    EXPECT_FALSE(empty_abandoned_fetch(finished.string()));
    EXPECT_EQ(bytes_below(killed), 0u);
    EXPECT_THAT(uuid_dirs(killed / "source"), SizeIs(1));
    EXPECT_GE(bytes_below(going), kOneMiB);
    EXPECT_EQ(bytes_below(finished), finished_bytes);
    EXPECT_TRUE(fs::exists(finished / "source" / "url_path.json"));

    testkit::kill_process_tree(going_fetch);
    reaped(going_fetch);
    EXPECT_TRUE(empty_abandoned_fetch(going.string()));
    EXPECT_EQ(bytes_below(going), 0u);
}

}  // namespace
}  // namespace vorn::target_record_access
