#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "testkit/repo_fixture.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/target_record_access.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/address_credentials.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/stale_wget_settings.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {
namespace {

namespace fs = std::filesystem;
using repo_test::HttpServer;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;
using testing::StartsWith;

struct SplitCase {
    std::string address;
    std::string bare;
    std::string user;
    std::string password;
};

TEST(DownloadCredentials, AddressesGiveUpTheirUserAndPasswordAsAddressesAreRead) {
    const SplitCase cases[] = {
        // Read as the address syntax reads them: an "@" in the path stays in the path.
        {"http://alice:pw@host:8080/a@b/repodata/repomd.xml",
         "http://host:8080/a@b/repodata/repomd.xml", "alice", "pw"},
        {"http://alice:pw@[::1]:8080/r@x", "http://[::1]:8080/r@x", "alice", "pw"},
        {"https://al%69ce:p%25w%3Ad%20x%40y%2F@host/r", "https://host/r", "alice", "p%w:d x@y/"},
        // wget leaves these as they are: no two hexadecimal digits, or a NUL byte.
        {"http://alice:%00%zz%4@host/r", "http://host/r", "alice", "%00%zz%4"},
        {"http://alice:@host/r", "http://host/r", "alice", ""},
        {"http://:pw@host/r", "http://host/r", "", "pw"},
        // Typed as they are, "/", "?", "#" and "@" leave no valid host and port before the
        // first of them, so the password runs to the first "@" that a valid one follows.
        {"http://alice:S3cr/et#PW?1@x@host:8080/r/repodata/repomd.xml",
         "http://host:8080/r/repodata/repomd.xml", "alice", "S3cr/et#PW?1@x"},
        {"http://alice:S3cr/et@127.0.0.1:18601/r", "http://127.0.0.1:18601/r", "alice", "S3cr/et"},
        {"http://alice:S3/cr@t@127.0.0.1:18602/pub/el7@2024", "http://127.0.0.1:18602/pub/el7@2024",
         "alice", "S3/cr@t"},
        {"http://alice:p@ss@host/r@x", "http://host/r@x", "alice", "p@ss"},
        {"http://alice:p?w@[::1]/r@x", "http://[::1]/r@x", "alice", "p?w"},
        // None valid: still to the last "@", so that wget, not the process list, gets it.
        {"http://alice:pw@host:99999/r", "http://host:99999/r", "alice", "pw"},
        {"http://alice:p/w@bad host/r", "http://bad host/r", "alice", "p/w"},
    };
    for (const auto& c : cases) {
        const auto split = split_credentials(c.address);
        ASSERT_TRUE(split) << c.address;
        EXPECT_EQ(split->address, c.bare) << c.address;
        EXPECT_EQ(split->user, c.user) << c.address;
        EXPECT_EQ(split->password, c.password) << c.address;
    }
    for (const std::string address :
         {"http://127.0.0.1:18601/pub/el7@2024/", "http://[::1]:8080/r@x", "http://host/a@b",
          "http://host:8080/r@x:y@z", "http://host?q=a:b@c", "http://host", "http://alice@host/r",
          "http://alice@host:8080/r", "file:///srv/r", "http:/host/r",
          // A host and a port, as the syntax reads it: a password of digits with a "/" in
          // it must be percent-encoded.
          "http://alice:12/34@host/r"}) {
        EXPECT_FALSE(split_credentials(address)) << address;
    }
}

TEST(DownloadCredentials, WgetIsGivenTheAddressWithItsCredentialsOnItsStandardInputOnly) {
    const DownloadCredentials secret("http://alice:S3cr/e t\"\\@host:8080/r/repomd.xml");
    EXPECT_THAT(secret.arguments(), ElementsAre("-i", "-"));
    ASSERT_TRUE(secret.input());
    EXPECT_EQ(*secret.input(), "http://alice:S3cr%2Fe%20t%22%5C@host:8080/r/repomd.xml\n");
    EXPECT_EQ(encoded_address({"http://[::1]/r", "al:ice", "p\xc3\xa9~._-"}),
              "http://al%3Aice:p%C3%A9~._-@[::1]/r");

    for (const std::string address :
         {"http://host/r", "http://alice@host/r", "http://127.0.0.1:18601/pub/el7@2024/"}) {
        const DownloadCredentials plain(address);
        EXPECT_THAT(plain.arguments(), ElementsAre(address));
        EXPECT_FALSE(plain.input());
    }
}

// What the previous build left when a run was killed outright: "wgetrc", holding the
// password, alone in a private "vorn-XXXXXX" folder. It goes once it is older than any run
// of that build could be; nothing else that looks a little like it goes.
TEST(StaleWgetSettings, AnEarlierBuildsPasswordFilesGoOnceNoRunCanUseThem) {
    struct Case {
        std::string folder;
        std::vector<std::string> files;
        std::chrono::hours age;
        bool removed;
        fs::perms folder_mode = fs::perms::owner_all;
        fs::perms file_mode = fs::perms::owner_read | fs::perms::owner_write;
    };
    const Case cases[] = {
        {"vorn-aB3xYz", {"wgetrc"}, std::chrono::hours(3), true},
        {"vorn-aB3xY0", {"wgetrc"}, std::chrono::hours(30 * 24), true},
        // Perhaps a run of that build that still fetches.
        {"vorn-fresh1", {"wgetrc"}, std::chrono::hours(1), false},
        {"vorn-more01", {"wgetrc", "other"}, std::chrono::hours(3), false},
        {"vorn-other1", {"settings"}, std::chrono::hours(3), false},
        {"vorn-owner-marks-aB3xYz", {"wgetrc"}, std::chrono::hours(3), false},
        {"vorn-aB3x", {"wgetrc"}, std::chrono::hours(3), false},
        {"mine-aB3xYz", {"wgetrc"}, std::chrono::hours(3), false},
        {"vorn-open01", {"wgetrc"}, std::chrono::hours(3), false, fs::perms::all},
        {"vorn-open02",
         {"wgetrc"},
         std::chrono::hours(3),
         false,
         fs::perms::owner_all,
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
    };
    testkit::TempDir tmp;
    for (const auto& c : cases) {
        const fs::path folder = tmp / c.folder;
        fs::create_directory(folder);
        for (const auto& name : c.files) {
            testkit::write_file(folder / name, "http_password = S3cret\n");
            fs::permissions(folder / name, c.file_mode);
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - c.age);
        }
        fs::permissions(folder, c.folder_mode);
    }
    fs::create_directory(tmp / "vorn-link01");
    fs::create_symlink(tmp / "vorn-aB3xYz" / "wgetrc", tmp / "vorn-link01" / "wgetrc");

    {
        const testkit::ScopedEnv temporary("TMPDIR", tmp.path().string());
        EXPECT_EQ(remove_stale_wget_settings(), 2);
    }
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp / c.folder), !c.removed) << c.folder;
    EXPECT_TRUE(fs::is_symlink(tmp / "vorn-link01" / "wgetrc"));
    const testkit::ScopedEnv missing("TMPDIR", (tmp / "none").string());
    EXPECT_EQ(remove_stale_wget_settings(), 0);
}

class DownloadCredentialsFetch : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        // The HTTPS server's certificate is its own.
        testkit::write_file(DOWNLOAD_CONFIG_FILE,
                            "[download]\nquiet = true\ntimeout = 30\ncheck_certificate = false\n");
        repo_test::make_repo(tmp / "repos" / "main", repo_test::shared_rpms({"alpha", "beta"}));
        // The user's own wget settings, which must still apply.
        testkit::write_file(tmp / "home" / ".wgetrc", "user_agent = vorn-own-settings\n");
        fs::create_directories(tmp / "private");
    }

    // The JSON lines a server noted.
    static std::vector<runtime::Json> noted(const fs::path& record) {
        std::vector<runtime::Json> lines;
        if (!fs::exists(record)) return lines;
        for (const auto& line : runtime::splitlines(testkit::read_file(record)))
            lines.push_back(runtime::Json::parse(line));
        return lines;
    }

    // "scheme://" + userinfo + "@" + the rest of the served address.
    static std::string with_userinfo(const std::string& served, const std::string& userinfo) {
        const std::size_t authority = served.find("://") + 3;
        return served.substr(0, authority) + userinfo + "@" + served.substr(authority);
    }

    // Files below the test's folder, the served trees and the servers' notes apart, that
    // hold any piece of the password.
    std::vector<fs::path> files_holding(const std::string& password) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(tmp.path())) {
            if (!entry.is_regular_file() || entry.path().extension() == ".jsonl" ||
                entry.path().string().starts_with((tmp / "repos").string()))
                continue;
            const std::string text = testkit::read_file(entry.path());
            for (const auto& piece : repo_test::password_pieces(password))
                if (text.find(piece) != std::string::npos) found.push_back(entry.path());
        }
        return found;
    }

    testkit::TempDir tmp;
    fs::path record = tmp / "record.jsonl";
    testkit::ScopedEnv home{"HOME", (tmp / "home").string()};
    testkit::ScopedEnv tmpdir{"TMPDIR", (tmp / "private").string()};
    std::string out = (tmp / "out").string();
};

// As any local user would look: the command line and environment of the program that
// fetches, seen from the server it connects to, while it is connected.
TEST_F(DownloadCredentialsFetch, APasswordReachesWgetOnlyThroughAPipeAndTheServerGetsItWhole) {
    struct Case {
        std::string userinfo;
        std::string user;
        std::string password;
        bool https = false;
    };
    const Case cases[] = {
        {"alice:S3cr/et#PW?1@x", "alice", "S3cr/et#PW?1@x"},
        {"al%69ce:p%25w%3Ad%20xyz", "alice", "p%w:d xyz"},
        // What no settings line could carry: blanks at both ends, quotes, a backslash.
        {"alice:%20S3\"cr\\et%20", "alice", " S3\"cr\\et "},
        {"alice:S3cr/et#PW?1@x", "alice", "S3cr/et#PW?1@x", true},
    };
    repo_test::sh(tmp.path(),
                  "openssl req -x509 -newkey rsa:2048 -nodes -keyout server.pem -out cert.pem "
                  "-days 2 -subj /CN=127.0.0.1 2>/dev/null && cat cert.pem >> server.pem");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userinfo + (c.https ? " over HTTPS" : ""));
        fs::remove(record);
        HttpServer server(tmp / "repos", {.credentials = c.user + ":" + c.password,
                                          .record = record,
                                          .tls_pem = c.https ? tmp / "server.pem" : fs::path()});
        const std::string address = with_userinfo(server.url("main"), c.userinfo);
        testkit::LogCapture logs;
        DestDatabaseOperate store;
        store.add_source(address, out);

        ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
        EXPECT_EQ(utils::load_json_file(out + "/source/url_path.json").begin().key(), address);
        const auto requests = noted(record);
        // Each of the three files is asked for without and then with the credentials, which
        // the server gets exactly as they were written (a busy server may see a retry).
        std::set<std::string> authorized;
        for (const auto& request : requests) {
            if (request.at("authorization").is_null()) continue;
            EXPECT_EQ(request.at("authorization"), c.user + ":" + c.password);
            authorized.insert(request.at("path").get<std::string>());
        }
        EXPECT_THAT(authorized, SizeIs(3));
        for (const auto& request : requests) {
            const auto argv = request.at("argv").get<std::vector<std::string>>();
            EXPECT_EQ(argv.at(0), "wget");
            EXPECT_THAT(argv, Contains("-i"));
            EXPECT_THAT(request.at("stdin").get<std::string>(), StartsWith("pipe:"));
            for (const auto& piece : repo_test::password_pieces(c.password)) {
                EXPECT_THAT(runtime::join(argv, " "), Not(HasSubstr(piece)));
                EXPECT_THAT(request.at("environment").get<std::string>(), Not(HasSubstr(piece)));
            }
            EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
        }
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
        for (const auto& line : logs.messages())
            for (const auto& piece : repo_test::password_pieces(c.password))
                EXPECT_THAT(line, Not(HasSubstr(piece)));
    }
}

// An "@" in a path is part of the path, after a port too: the address is fetched from the
// host it names, unchanged.
TEST_F(DownloadCredentialsFetch, AnAtSignInThePathAfterAPortKeepsTheHost) {
    fs::rename(tmp / "repos" / "main", tmp / "repos" / "el7@2024");
    HttpServer server(tmp / "repos", {.record = record});
    for (const std::string& address : {server.url("el7@2024"), server.url("el7@2024/")}) {
        SCOPED_TRACE(address);
        fs::remove(record);
        DestDatabaseOperate store;
        store.add_source(address, out);
        ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
        const auto requests = noted(record);
        ASSERT_THAT(requests, SizeIs(3));
        for (const auto& request : requests)
            EXPECT_THAT(request.at("argv").get<std::vector<std::string>>(),
                        Contains(StartsWith(server.url("el7@2024/"))));
    }
}

// A repository, or a mirror, that sends the fetch on to another host learns nothing: the
// redirect is followed, and the other host's challenge gets no user and no password.
TEST_F(DownloadCredentialsFetch, ThePasswordGoesToNoHostThatTheRepositoryRedirectsTo) {
    const fs::path other_record = tmp / "other.jsonl";
    for (const std::string& other_host : {"127.0.0.2", "127.0.0.1"}) {
        SCOPED_TRACE(other_host);
        fs::remove(record);
        fs::remove(other_record);
        HttpServer other(
            tmp / "repos",
            {.credentials = "alice:S3cret", .record = other_record, .host = other_host});
        HttpServer repository(tmp / "repos",
                              {.credentials = "alice:S3cret",
                               .record = record,
                               .redirect = other.url().substr(0, other.url().size() - 1)});
        DestDatabaseOperate store;
        EXPECT_THROW(store.add_source(with_userinfo(repository.url("main"), "alice:S3cret"), out),
                     BaseCustomException);
        EXPECT_THAT(noted(record), Contains(testing::ResultOf(
                                       [](const runtime::Json& r) { return r.at("authorization"); },
                                       runtime::Json("alice:S3cret"))));
        const auto redirected = noted(other_record);
        ASSERT_FALSE(redirected.empty());
        for (const auto& request : redirected) {
            EXPECT_EQ(request.at("path"), "/main/repodata/repomd.xml");
            EXPECT_EQ(request.at("authorization"), runtime::Json());
        }
    }
}

// A location in the index that holds an "@" would move where the address is taken apart,
// and hand the password to a host of the index's choosing: it is refused before any
// database is asked for, with or without a password in the repository address.
TEST_F(DownloadCredentialsFetch, AnIndexCannotMoveWhereThePasswordEnds) {
    const fs::path index = tmp / "repos" / "main" / "repodata" / "repomd.xml";
    repo_test::sh(
        index.parent_path(),
        "sed -i 's|href=\"repodata/\\([^\"]*primary.sqlite\\)|href=\"repodata/x@127.0.0.2/\\1|' "
        "repomd.xml");
    ASSERT_THAT(testkit::read_file(index), HasSubstr("x@127.0.0.2/"));
    for (const std::string userinfo : {"alice:S3cr3t@", ""}) {
        SCOPED_TRACE(userinfo);
        fs::remove(record);
        HttpServer server(tmp / "repos", {.credentials = userinfo.empty() ? "" : "alice:S3cr3t",
                                          .record = record});
        const std::string served = server.url("main");
        const std::string address = "http://" + userinfo + served.substr(7);
        DestDatabaseOperate store;
        try {
            store.add_source(address, out);
            ADD_FAILURE() << "the fetch went on";
        } catch (const BaseCustomException& e) {
            EXPECT_THAT(e.what(),
                        HasSubstr("destination repository " + runtime::mask_address(address) +
                                  ": its index names the database \"repodata/x@"));
            EXPECT_THAT(e.what(), Not(HasSubstr("S3cr3t")));
        }
        for (const auto& request : noted(record))
            EXPECT_THAT(request.at("path"), HasSubstr("repomd.xml"));
    }
}

// No password: a user alone stays in the address, on the command line as it stands, and
// wget reads the user's own settings as it always did.
TEST_F(DownloadCredentialsFetch, AnAddressWithoutPasswordKeepsThePlainCommand) {
    HttpServer server(tmp / "repos", {.record = record});
    const std::string address = with_userinfo(server.url("main"), "alice");
    DestDatabaseOperate store;
    store.add_source(address, out);
    ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
    const auto requests = noted(record);
    ASSERT_THAT(requests, SizeIs(3));
    for (const auto& request : requests) {
        const auto argv = request.at("argv").get<std::vector<std::string>>();
        EXPECT_THAT(argv, Contains(StartsWith(address + "/")));
        EXPECT_THAT(argv, Not(Contains("-i")));
        EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
    }
}

// Ctrl-C, a kill, or a kill outright of the run and of wget while wget fetches: no file
// is left that holds the password, since none ever did.
TEST_F(DownloadCredentialsFetch, NoFileHoldsThePasswordAfterTheRunIsStoppedOrKilled) {
    const std::string password = "S3cr/et#PW?1";
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        fs::remove(record);
        HttpServer server(tmp / "repos",
                          {.credentials = "alice:" + password, .record = record, .stall = true});
        const std::string address = with_userinfo(server.url("main"), "alice:" + password);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                DestDatabaseOperate store;
                store.add_source(address, out);
            } catch (...) {
            }
            ::_exit(9);
        }
        // Until the server has seen wget, or give up.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (noted(record).empty() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto requests = noted(record);
        ASSERT_THAT(requests, SizeIs(1));
        ::kill(child, signal);
        if (signal == SIGKILL) ::kill(requests[0].at("pid").get<pid_t>(), SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_THAT(files_holding(password), testing::IsEmpty());
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
    }
}

}  // namespace
}  // namespace vorn::target_record_access
