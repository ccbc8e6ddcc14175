#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "testkit/repo_fixture.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/target_record_access.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/address_credentials.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/stale_wget_settings.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/wget_home.hpp"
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
        // A name with non-ASCII letters, a port with leading zeros.
        {"http://alice:pw@b\xc3\xbc"
         "cher.example:018080/r@x",
         "http://b\xc3\xbc"
         "cher.example:018080/r@x",
         "alice", "pw"},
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
          "http://alice:12/34@host/r",
          // Hosts and ports that wget reads: no user part, however an "@" in the path looks.
          "http://b\xc3\xbc"
          "cher.example:8080/pub/el7@2024/",
          "http://127.0.0.1:018080/pub/el7@2024/", "http://host:00000000065535/r@x"}) {
        EXPECT_FALSE(split_credentials(address)) << address;
    }
}

TEST(DownloadCredentials, AHostIsNamedAsWgetLooksItsCredentialsUp) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://Repo.Example:8080/r", "repo.example"},
        {"https://127.0.0.1?x@y", "127.0.0.1"},
        {"http://[::1]:8080/r", "::1"},
        {"http://%6Cocal%68ost/r#a", "localhost"},
        {"http://b\xc3\xbc"
         "cher.example/r",
         "b\xc3\xbc"
         "cher.example"},
        {"http://host", "host"},
    };
    for (const auto& [address, host] : cases) EXPECT_EQ(host_of(address), host) << address;
}

// wget gets the address without its user part, otherwise as it stands, and a ".netrc"
// entry whose quoted tokens it reads back exactly; a home folder, which holds nothing
// secret, names that entry while the credentials live.
TEST(DownloadCredentials, WgetIsGivenTheBareAddressAndANetrcEntryForItsHost) {
    testkit::TempDir tmp;
    const testkit::ScopedEnv temporary("TMPDIR", tmp.path().string());
    {
        const DownloadCredentials secret("http://alice:S3cr/e t\"\\#@Host:8080/r/repomd.xml");
        EXPECT_THAT(secret.arguments(),
                    ElementsAre("-e", "netrc=on", "http://Host:8080/r/repomd.xml"));
        ASSERT_TRUE(secret.netrc());
        EXPECT_EQ(*secret.netrc(),
                  "machine \"host\" login \"alice\" password \"S3cr/e t\\\"\\\\#\"\n");
        std::vector<fs::path> folders(fs::directory_iterator(tmp.path()), {});
        ASSERT_THAT(folders, SizeIs(1));
        EXPECT_THAT(folders[0].filename().string(), StartsWith("vorn-wget-home-"));
        EXPECT_EQ(fs::status(folders[0]).permissions(), fs::perms::owner_all);
        EXPECT_EQ(fs::read_symlink(folders[0] / ".netrc"), "/proc/self/fd/3");
        // Its run lives: no sweep takes it.
        EXPECT_EQ(remove_abandoned_wget_homes(), 0);
        EXPECT_TRUE(fs::exists(folders[0]));

        command::RunOptions options;
        secret.add_to(options);
        EXPECT_EQ(options.input, secret.netrc());
        EXPECT_EQ(options.input_descriptor, 3);
        EXPECT_THAT(options.environment, Contains("HOME=" + folders[0].string()));

        const DownloadCredentials unicode("http://%C3%A9l%C3%A8ve:p%C3%A9@[::1]/r");
        EXPECT_THAT(unicode.arguments(), ElementsAre("-e", "netrc=on", "http://[::1]/r"));
        EXPECT_EQ(*unicode.netrc(),
                  "machine \"::1\" login \"\xc3\xa9l\xc3\xa8ve\" password "
                  "\"p\xc3\xa9\"\n");
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    const std::string unicode_host =
        "http://b\xc3\xbc"
        "cher.example:8080/pub/el7@2024/";
    for (const auto& [address, arguments] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"http://host/r", {"http://host/r"}},
             {"http://alice@host/r", {"http://alice@host/r"}},
             {"http://127.0.0.1:018080/pub/el7@2024/", {"http://127.0.0.1:018080/pub/el7@2024/"}},
             // Told that the address is UTF-8, wget asks for the host by its ASCII form.
             {unicode_host, {"--local-encoding=UTF-8", unicode_host}},
         }) {
        const DownloadCredentials plain(address);
        EXPECT_EQ(plain.arguments(), arguments);
        EXPECT_FALSE(plain.netrc());
        command::RunOptions options;
        plain.add_to(options);
        EXPECT_FALSE(options.input);
        EXPECT_THAT(options.environment, testing::IsEmpty());
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// What a ".netrc" cannot carry, or wget would not match, is refused with the reason, the
// password masked, before anything is run or made.
TEST(DownloadCredentials, CredentialsWgetCannotBeGivenAreRefusedClearly) {
    testkit::TempDir tmp;
    const testkit::ScopedEnv temporary("TMPDIR", tmp.path().string());
    const std::pair<std::string, std::string> cases[] = {
        {"http://al%0Aice:S3cret@host/r", "holds a line break"},
        {"http://alice:S3%0Acret@host/r", "holds a line break"},
        {"http://alice:S3cret@b\xc3\xbc"
         "cher.example:8080/r",
         "non-ASCII letters"},
        {"http://alice:S3cret@b%C3%BCcher.example/r", "non-ASCII letters"},
    };
    for (const auto& [address, reason] : cases) {
        try {
            const DownloadCredentials refused(address);
            ADD_FAILURE() << address << " was taken";
        } catch (const BaseCustomException& e) {
            EXPECT_THAT(e.what(), HasSubstr(reason)) << address;
            EXPECT_THAT(e.what(), HasSubstr(runtime::mask_address(address)));
            EXPECT_THAT(e.what(), Not(HasSubstr("S3")));
        }
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The home folder names the user's own wget settings, which wget would no longer find
// in it; WGETRC set by the user stays as it is, and one is never made up.
TEST(WgetHome, TheUsersOwnSettingsStillApply) {
    testkit::TempDir tmp;
    const testkit::ScopedEnv temporary("TMPDIR", tmp.path().string());
    const testkit::ScopedEnv home("HOME", (tmp / "user").string());
    fs::create_directory(tmp / "user");
    const WgetHome wget_home;
    {
        const testkit::ScopedEnv unset("WGETRC", std::nullopt);
        EXPECT_THAT(wget_home.environment(), ElementsAre("HOME=" + wget_home.folder()));
        testkit::write_file(tmp / "user" / ".wgetrc", "tries = 1\n");
        EXPECT_THAT(wget_home.environment(),
                    ElementsAre("HOME=" + wget_home.folder(),
                                "WGETRC=" + (tmp / "user" / ".wgetrc").string()));
    }
    const testkit::ScopedEnv own("WGETRC", "/srv/settings");
    EXPECT_THAT(wget_home.environment(), ElementsAre("HOME=" + wget_home.folder()));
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
            // wget's ".netrc" is a link to whatever descriptor 3 of its reader is.
            if (entry.is_symlink() || !entry.is_regular_file() ||
                entry.path().extension() == ".jsonl" ||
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

// The runs of four characters of a password that hold more than digits: a port number in
// a password may share its digits with the test servers' own ports.
std::vector<std::string> secret_pieces(const std::string& password) {
    std::vector<std::string> pieces = repo_test::password_pieces(password);
    std::erase_if(pieces, [](const std::string& piece) {
        return piece.find_first_not_of("0123456789") == std::string::npos;
    });
    return pieces;
}

std::string port_of(const HttpServer& server) {
    const std::string url = server.url();
    const std::size_t colon = url.rfind(':');
    return url.substr(colon + 1, url.size() - colon - 2);
}

// As any local user would look: the command line and environment of the program that
// fetches, seen from the server it connects to, while it is connected. Whatever the user
// name and password hold, percent-encoded or, where the address reads no other way, as
// they are, the repository gets exactly them, and no other host or port is asked.
TEST_F(DownloadCredentialsFetch, APasswordReachesWgetOnlyThroughAPipeAndTheServerGetsItWhole) {
    const fs::path trap_record = tmp / "trap.jsonl";
    HttpServer trap(tmp / "repos", {.record = trap_record});
    const std::string trap_port = port_of(trap);
    struct Case {
        std::string userinfo;
        std::string user;
        std::string password;
        bool https = false;
        // A path on the same server to which the repository sends each request on.
        std::string redirect;
    };
    const Case cases[] = {
        {"alice:S3cr/et#PW?1@x", "alice", "S3cr/et#PW?1@x"},
        {"al%69ce:p%25w%3Ad%20xyz", "alice", "p%w:d xyz"},
        // What no settings line could carry: blanks at both ends, quotes, a backslash.
        {"alice:%20S3\"cr\\et%20", "alice", " S3\"cr\\et "},
        {"alice:S3cr/et#PW?1@x", "alice", "S3cr/et#PW?1@x", true},
        // Reserved characters, percent-encoded as the README asks, stay in the password.
        {"alice:%2FS3cret", "alice", "/S3cret"},
        {"localhost:" + trap_port + "%2Fsecret", "localhost", trap_port + "/secret"},
        {"al%2Fice:pw%3Fx", "al/ice", "pw?x"},
        {"alice:p%3Bw%23%20%22x", "alice", "p;w# \"x"},
        {"alice:S3cr%2Fet%23PW%3F1%40x", "alice", "S3cr/et#PW?1@x", false, "/final"},
    };
    repo_test::sh(tmp.path(),
                  "openssl req -x509 -newkey rsa:2048 -nodes -keyout server.pem -out cert.pem "
                  "-days 2 -subj /CN=127.0.0.1 2>/dev/null && cat cert.pem >> server.pem");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userinfo + (c.https ? " over HTTPS" : "") + c.redirect);
        fs::remove(record);
        HttpServer server(tmp / "repos", {.credentials = c.user + ":" + c.password,
                                          .record = record,
                                          .tls_pem = c.https ? tmp / "server.pem" : fs::path(),
                                          .redirect = c.redirect});
        const std::string address = with_userinfo(server.url("main"), c.userinfo);
        testkit::LogCapture logs;
        DestDatabaseOperate store;
        try {
            store.add_source(address, out);
        } catch (const BaseCustomException& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
        EXPECT_EQ(utils::load_json_file(out + "/source/url_path.json").begin().key(), address);
        const auto requests = noted(record);
        // Each of the three files is asked for without and then with the credentials, which
        // the server gets exactly as they were written (a busy server may see a retry); a
        // repository that sends them on gets them again where it sends them.
        std::set<std::string> authorized;
        for (const auto& request : requests) {
            if (request.at("authorization").is_null()) continue;
            EXPECT_EQ(request.at("authorization"), c.user + ":" + c.password);
            const std::string path = request.at("path");
            if (path.starts_with(c.redirect + "/")) authorized.insert(path);
        }
        EXPECT_THAT(authorized, SizeIs(3));
        for (const auto& request : requests) {
            const auto argv = request.at("argv").get<std::vector<std::string>>();
            EXPECT_EQ(argv.at(0), "wget");
            EXPECT_THAT(argv, Contains("netrc=on"));
            EXPECT_THAT(argv, Contains(StartsWith(server.url("main/"))));
            EXPECT_THAT(request.at("descriptor_3").get<std::string>(), StartsWith("pipe:"));
            const std::string environment = request.at("environment");
            EXPECT_THAT(environment,
                        HasSubstr("HOME=" + (tmp / "private").string() + "/vorn-wget-home-"));
            for (const auto& piece : secret_pieces(c.password)) {
                EXPECT_THAT(runtime::join(argv, " "), Not(HasSubstr(piece)));
                EXPECT_THAT(environment, Not(HasSubstr(piece)));
            }
            EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
        }
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
        for (const auto& line : logs.messages())
            for (const auto& piece : secret_pieces(c.password))
                EXPECT_THAT(line, Not(HasSubstr(piece)));
    }
    for (const auto& request : noted(trap_record))
        ADD_FAILURE() << "another port was asked for " << request.at("path");
}

// An address without a user part is fetched from the host and port it names, as wget
// reads them, however an "@" in its path looks: a name with non-ASCII letters, which wget
// asks for by its ASCII form as DNS knows it, and a port with leading zeros.
TEST_F(DownloadCredentialsFetch, AnAddressWithoutAUserPartReachesTheHostItNames) {
    fs::create_directories(tmp / "repos" / "at" / "pub");
    fs::rename(tmp / "repos" / "main", tmp / "repos" / "at" / "pub" / "el7@2024");
    std::ofstream("/etc/hosts", std::ios::app) << "\n127.0.0.1 xn--bcher-kva.example\n";
    HttpServer server(tmp / "repos", {.record = record});
    const std::string port = port_of(server);
    const std::pair<std::string, std::string> cases[] = {
        {server.url("at/pub/el7@2024"), "127.0.0.1:" + port},
        {server.url("at/pub/el7@2024/"), "127.0.0.1:" + port},
        {"http://b\xc3\xbc"
         "cher.example:" +
             port + "/at/pub/el7@2024/",
         "xn--bcher-kva.example:" + port},
        {"http://127.0.0.1:00" + port + "/at/pub/el7@2024/", "127.0.0.1:" + port},
    };
    for (const auto& [address, host] : cases) {
        SCOPED_TRACE(address);
        fs::remove(record);
        DestDatabaseOperate store;
        store.add_source(address, out);
        ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
        const auto requests = noted(record);
        ASSERT_THAT(requests, SizeIs(3));
        for (const auto& request : requests) {
            EXPECT_EQ(request.at("host"), host);
            EXPECT_THAT(request.at("path").get<std::string>(), StartsWith("/at/pub/el7@2024/"));
            EXPECT_THAT(request.at("argv").get<std::vector<std::string>>(),
                        Contains(StartsWith(runtime::rstrip(address, "/") + "/")));
        }
    }
}

// A repository, or a mirror, that sends the fetch on to another host learns nothing: the
// redirect is followed, and the other host's challenge gets no user and no password. The
// same host at another port is that host to wget, and gets them.
TEST_F(DownloadCredentialsFetch, ThePasswordGoesToNoHostThatTheRepositoryRedirectsTo) {
    const fs::path other_record = tmp / "other.jsonl";
    for (const std::string& other_host : {"127.0.0.2", "127.0.0.1"}) {
        SCOPED_TRACE(other_host);
        const bool same_host = other_host == "127.0.0.1";
        fs::remove(record);
        fs::remove(other_record);
        HttpServer other(
            tmp / "repos",
            {.credentials = "alice:S3cret", .record = other_record, .host = other_host});
        HttpServer repository(tmp / "repos",
                              {.credentials = "alice:S3cret",
                               .record = record,
                               .redirect = other.url().substr(0, other.url().size() - 1)});
        const std::string address = with_userinfo(repository.url("main"), "alice:S3cret");
        DestDatabaseOperate store;
        if (same_host) {
            store.add_source(address, out);
        } else {
            EXPECT_THROW(store.add_source(address, out), BaseCustomException);
        }
        EXPECT_THAT(noted(record), Contains(testing::ResultOf(
                                       [](const runtime::Json& r) { return r.at("authorization"); },
                                       runtime::Json("alice:S3cret"))));
        const auto redirected = noted(other_record);
        ASSERT_FALSE(redirected.empty());
        for (const auto& request : redirected) {
            if (same_host) {
                EXPECT_THAT(request.at("authorization"),
                            testing::AnyOf(runtime::Json(), runtime::Json("alice:S3cret")));
                continue;
            }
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
        EXPECT_THAT(argv, Not(Contains("netrc=on")));
        EXPECT_THAT(request.at("environment").get<std::string>(), Not(HasSubstr("vorn-wget-home")));
        EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
    }
}

// Ctrl-C, a kill, or a kill outright of the run and of wget while wget fetches: no file
// is left that holds the password, since none ever did. A signal takes wget's home folder
// with the run; what a kill outright leaves of it, a lock and a link, the next run removes.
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
        // Until the server has seen wget with the password, or give up.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (noted(record).size() < 2 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto requests = noted(record);
        ASSERT_THAT(requests, SizeIs(2));
        EXPECT_EQ(requests[1].at("authorization"), "alice:" + password);
        EXPECT_THAT(files_holding(password), testing::IsEmpty());
        ::kill(child, signal);
        if (signal == SIGKILL) ::kill(requests[1].at("pid").get<pid_t>(), SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_THAT(files_holding(password), testing::IsEmpty());
        EXPECT_EQ(remove_abandoned_wget_homes(), signal == SIGKILL ? 1 : 0);
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
    }
}

}  // namespace
}  // namespace vorn::target_record_access
