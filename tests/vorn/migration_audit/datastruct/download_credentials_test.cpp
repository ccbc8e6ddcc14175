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
using repo_test::ServeOptions;
using testing::AllOf;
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
        {"http://alice@Host:8080/r@x", "host"},
    };
    for (const auto& [address, host] : cases) EXPECT_EQ(host_of(address), host) << address;
}

// wget gets the address with its user name alone, otherwise as it stands, and a ".netrc"
// entry whose quoted tokens it reads back exactly; a home folder, which holds nothing
// secret, names that entry while the credentials live.
TEST(DownloadCredentials, WgetIsGivenTheAddressWithItsUserAndANetrcEntryForItsHost) {
    testkit::TempDir tmp;
    const testkit::ScopedEnv temporary("TMPDIR", tmp.path().string());
    const testkit::ScopedEnv home("HOME", (tmp / "none").string());
    {
        const DownloadCredentials secret("http://alice:S3cr/e t\"\\#@Host:8080/r/repomd.xml");
        EXPECT_THAT(secret.arguments(),
                    ElementsAre("-e", "netrc=on", "http://alice@Host:8080/r/repomd.xml"));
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
        EXPECT_THAT(options.environment, ElementsAre("HOME=" + folders[0].string()));

        const DownloadCredentials unicode("http://%C3%A9l%C3%A8ve:p%C3%A9@[::1]/r");
        EXPECT_EQ(*unicode.netrc(),
                  "machine \"::1\" login \"\xc3\xa9l\xc3\xa8ve\" password "
                  "\"p\xc3\xa9\"\n");
    }
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    // The user name goes into the address percent-encoded, but for what needs no encoding.
    const std::pair<std::string, std::string> users[] = {
        {"http://%C3%A9l%C3%A8ve:p%C3%A9@[::1]/r", "http://%C3%A9l%C3%A8ve@[::1]/r"},
        {"http://al%2Fice:p%3Fw@host/r", "http://al%2Fice@host/r"},
        {"https://a-l.i_c~e%20%40%3A%25%2b:pw@host/r", "https://a-l.i_c~e%20%40%3A%25%2B@host/r"},
        // wget reads no empty user name in an address: the host's entry stands for it.
        {"http://:pw@host/r", "http://host/r"},
    };
    for (const auto& [address, named] : users) {
        const DownloadCredentials credentials(address);
        EXPECT_THAT(credentials.arguments(), ElementsAre("-e", "netrc=on", named));
    }

    const std::string unicode_host =
        "http://b\xc3\xbc"
        "cher.example:8080/pub/el7@2024/";
    const std::string user_and_unicode_host =
        "http://alice@b\xc3\xbc"
        "cher.example/r";
    const std::string unicode_path =
        "http://host/pub/b\xc3\xbc"
        "cher/";
    for (const auto& [address, arguments] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"http://host/r", {"http://host/r"}},
             {"http://alice@host/r", {"http://alice@host/r"}},
             {"http://127.0.0.1:018080/pub/el7@2024/", {"http://127.0.0.1:018080/pub/el7@2024/"}},
             // Told that the address is UTF-8, wget asks for the host by its ASCII form.
             {unicode_host, {"--local-encoding=UTF-8", unicode_host}},
             {user_and_unicode_host, {"--local-encoding=UTF-8", user_and_unicode_host}},
             // Its host alone decides that.
             {unicode_path, {unicode_path}},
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
        {"http://alice:S3cret@ho%0Ast/r",
         "the host of http://alice:******@ho%0Ast/r holds a line break"},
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

// wget's home holds a link to each entry of the user's own, so that the user's wget
// settings, and every "~/" in them, name what they name in a fetch without a password; the
// user's own ".netrc" stays out. Its end removes the links, never what they lead to.
TEST(WgetHome, MirrorsTheUsersHomeButItsNetrc) {
    testkit::TempDir tmp;
    const testkit::ScopedEnv temporary("TMPDIR", (tmp / "private").string());
    const fs::path user = tmp / "user";
    const testkit::ScopedEnv home("HOME", user.string());
    fs::create_directories(tmp / "private");
    testkit::write_file(user / ".wgetrc", "load_cookies = ~/jar.txt\n");
    testkit::write_file(user / "jar.txt", "cookies\n");
    testkit::write_file(user / ".netrc", "machine host login alice password other\n");
    testkit::write_file(user / ".certs" / "ca.pem", "certificate\n");
    testkit::write_file(user / ".vorn-run-lock", "the user's own\n");
    fs::create_symlink("nowhere", user / "dangling");
    {
        const WgetHome wget_home;
        const fs::path folder = wget_home.folder();
        EXPECT_THAT(wget_home.environment(), ElementsAre("HOME=" + folder.string()));
        EXPECT_EQ(fs::read_symlink(folder / ".netrc"), "/proc/self/fd/3");
        // wget makes ".wget-hsts" where its home names it.
        for (const std::string name : {".wgetrc", "jar.txt", ".certs", "dangling", ".wget-hsts"})
            EXPECT_EQ(fs::read_symlink(folder / name), user / name) << name;
        EXPECT_EQ(testkit::read_file(folder / ".certs" / "ca.pem"), "certificate\n");
        // Its own lock stays its own.
        EXPECT_FALSE(fs::is_symlink(folder / ".vorn-run-lock"));
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        EXPECT_THAT(names, ElementsAre(".certs", ".netrc", ".vorn-run-lock", ".wget-hsts",
                                       ".wgetrc", "dangling", "jar.txt"));
    }
    EXPECT_TRUE(fs::is_empty(tmp / "private"));
    EXPECT_EQ(testkit::read_file(user / ".certs" / "ca.pem"), "certificate\n");
    for (const std::string name : {".wgetrc", "jar.txt", ".netrc", ".vorn-run-lock"})
        EXPECT_TRUE(fs::is_regular_file(user / name)) << name;
    EXPECT_TRUE(fs::is_symlink(user / "dangling"));

    // A home that cannot be listed has nothing to link.
    const testkit::ScopedEnv missing("HOME", (tmp / "none").string());
    const WgetHome bare;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(bare.folder()))
        names.insert(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre(".netrc", ".vorn-run-lock", ".wget-hsts"));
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

    // A key and a certificate for 127.0.0.1, made once per test: "server.pem" holds both
    // for the HTTPS server, "cert.pem" the certificate alone.
    void make_certificate() const {
        repo_test::sh(tmp.path(),
                      "openssl req -x509 -newkey rsa:2048 -nodes -keyout server.pem -out "
                      "cert.pem -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                      "2>/dev/null && cat cert.pem >> server.pem");
    }

    // The user's home with the files wget may read there, some in a folder of their own.
    void fill_home() const {
        testkit::write_file(tmp / "home" / ".netrc",
                            "machine 127.0.0.1 login alice password OtherPassword\n");
        testkit::write_file(tmp / "home" / "jar.txt", "# no cookies\n");
        testkit::write_file(tmp / "home" / "certs" / "ca.pem", "not a certificate\n");
        fs::create_symlink("certs/ca.pem", tmp / "home" / "ca-link.pem");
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
        {"%C3%A9l%C3%A8ve%20x:p%C3%A9%3Aw", "\xc3\xa9l\xc3\xa8ve x", "p\xc3\xa9:w"},
        // No user name for the address: the host's entry stands for it.
        {":S3cr%2Fet", "", "S3cr/et"},
    };
    make_certificate();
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
            // The address of the repository, with at most a user name before its host.
            const std::string served = server.url("main/");
            const std::size_t authority = served.find("://") + 3;
            EXPECT_THAT(argv, Contains(AllOf(StartsWith(served.substr(0, authority)),
                                             HasSubstr(served.substr(authority)))));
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

// A repository, or a mirror, that sends the fetch on elsewhere: the redirect is followed,
// and the password goes with no request that did not ask for it. Another host never gets
// it, whatever user the user's own wget settings name. The same host at another port or
// scheme, which the redirect names without the user name, gets it only once it asks.
TEST_F(DownloadCredentialsFetch, TheCredentialsGoOnlyToAnAddressThatAsksForThem) {
    make_certificate();
    const fs::path other_record = tmp / "other.jsonl";
    struct Case {
        std::string name;
        // Where the repository sends each request on, and whether it asks for credentials.
        std::string other_host;
        bool other_asks;
        bool https = false;
        // The user's own wget settings beyond the fixture's.
        std::string wgetrc;
    };
    const Case cases[] = {
        {"another host that asks", "127.0.0.2", true},
        {"another host that asks, the user's settings naming a user", "127.0.0.2", true, false,
         "http_user = bob\n"},
        {"another port that never asks", "127.0.0.1", false},
        {"another port that asks", "127.0.0.1", true},
        {"from HTTPS to HTTP at another port that never asks", "127.0.0.1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record);
        fs::remove(other_record);
        testkit::write_file(tmp / "home" / ".wgetrc",
                            "user_agent = vorn-own-settings\n" + c.wgetrc);
        HttpServer other(tmp / "repos", {.credentials = c.other_asks ? "alice:S3cret" : "",
                                         .record = other_record,
                                         .host = c.other_host});
        HttpServer repository(tmp / "repos", {.credentials = "alice:S3cret",
                                              .record = record,
                                              .tls_pem = c.https ? tmp / "server.pem" : fs::path(),
                                              .redirect = runtime::rstrip(other.url(), "/")});
        const std::string address = with_userinfo(repository.url("main"), "alice:S3cret");
        const bool same_host = c.other_host == "127.0.0.1";
        testkit::LogCapture logs;
        DestDatabaseOperate store;
        if (same_host) {
            EXPECT_NO_THROW(store.add_source(address, out));
        } else {
            EXPECT_THROW(store.add_source(address, out), BaseCustomException);
        }
        // The repository asks for each file, and gets the address's own credentials.
        std::set<std::string> asked;
        bool authorized = false;
        for (const auto& request : noted(record)) {
            const std::string path = request.at("path");
            if (asked.insert(path).second) EXPECT_EQ(request.at("authorization"), runtime::Json());
            if (request.at("authorization").is_null()) continue;
            EXPECT_EQ(request.at("authorization"), "alice:S3cret");
            authorized = true;
        }
        EXPECT_TRUE(authorized);
        // A case that fails leaves the table to the next one.
        const auto redirected = noted(other_record);
        EXPECT_FALSE(redirected.empty());
        std::set<std::string> seen;
        for (const auto& request : redirected) {
            const bool first = seen.insert(request.at("path")).second;
            if (same_host && c.other_asks && !first) continue;
            EXPECT_EQ(request.at("authorization"), runtime::Json()) << request.at("path");
        }
        if (same_host) EXPECT_THAT(seen, SizeIs(3));
        for (const auto& line : logs.messages()) EXPECT_THAT(line, Not(HasSubstr("S3cret")));
    }
}

// With "debug = on" in the user's wget settings, wget prints every request's headers and
// every setting it takes on its standard error, which the fetch logs: a failed fetch as an
// error, a finished one for debugging. The credentials wget sent, and a password of the
// user's settings, show masked there; the rest of what wget said is logged as it was.
TEST_F(DownloadCredentialsFetch, WgetsDebugOutputIsLoggedWithoutTheCredentialsItSent) {
    struct Case {
        std::string name;
        std::string password;
        // Where the repository sends each request on, after it asked for the credentials.
        std::string other_host;
        std::string wgetrc;
        // The fetch fails with every wget; where it does not, it depends on the version.
        bool fails = true;
    };
    const Case cases[] = {
        {"another host that asks, after the repository asked", "S3cret", "127.0.0.2"},
        {"a password the repository refuses", "Wr0ngPass", ""},
        // wget 1.19 and later send this one in place of the address's, which the
        // repository refuses; 1.14 sends the address's.
        {"a password in the user's settings", "S3cret", "", "http_password = Other1pw\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(record);
        testkit::write_file(tmp / "home" / ".wgetrc",
                            "user_agent = vorn-own-settings\ndebug = on\n" + c.wgetrc);
        std::optional<HttpServer> other;
        if (!c.other_host.empty())
            other.emplace(tmp / "repos",
                          ServeOptions{.credentials = "alice:S3cret", .host = c.other_host});
        HttpServer repository(tmp / "repos", {.credentials = "alice:S3cret",
                                              .record = record,
                                              .redirect = other ? runtime::rstrip(other->url(), "/")
                                                                : std::string()});
        testkit::LogCapture logs;
        std::vector<std::string> shown;
        try {
            DestDatabaseOperate store;
            store.add_source(with_userinfo(repository.url("main"), "alice:" + c.password), out);
            EXPECT_FALSE(c.fails);
        } catch (const BaseCustomException& e) {
            shown.push_back(e.what());
        }
        if (c.fails) EXPECT_EQ(shown.size(), 1u);
        bool authorized = false;
        for (const auto& request : noted(record))
            authorized = authorized || !request.at("authorization").is_null();
        EXPECT_TRUE(authorized);
        const auto messages = logs.messages();
        shown.insert(shown.end(), messages.begin(), messages.end());
        std::vector<std::string> secrets = secret_pieces(c.password);
        for (const std::string password : {c.password, std::string("Other1pw")})
            secrets.push_back(repo_test::basic_credentials("alice:" + password));
        if (!c.wgetrc.empty()) secrets.push_back("Other1pw");
        bool headers_logged = false;
        for (const auto& line : shown) {
            for (const auto& secret : secrets) EXPECT_THAT(line, Not(HasSubstr(secret)));
            for (std::size_t at = line.find("Authorization: Basic "); at != std::string::npos;
                 at = line.find("Authorization: Basic ", at + 1))
                EXPECT_EQ(line.substr(at + 21, 6), "******") << line;
            // The header's line end is gone from the logged line; what followed it is there.
            if (line.find("Authorization: Basic ******---request end---") != std::string::npos)
                headers_logged = true;
        }
        EXPECT_TRUE(headers_logged);
        if (c.fails) {
            EXPECT_THAT(logs.at(logger::Level::ERROR),
                        Contains(AllOf(StartsWith("command execute ERROR,Because:"),
                                       HasSubstr("Authorization: Basic ******---request end---"),
                                       HasSubstr(" 401 Unauthorized"))));
        }
        if (!c.wgetrc.empty()) {
            EXPECT_THAT(messages,
                        Contains(HasSubstr("Setting http_password (httppassword) to ******")));
        }
    }
}

// The user's own wget settings apply as they do without a password, "~/" in them naming
// the user's home, and the user's own ".netrc" does not stand for the address's password.
// Nothing of the user's home is changed or taken.
TEST_F(DownloadCredentialsFetch, TheUsersOwnWgetSettingsAndFilesStillApply) {
    make_certificate();
    struct Case {
        std::string name;
        std::string wgetrc;
        // More files of the user's home.
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<std::string> wgetrc_variable = std::nullopt;
        // HTTPS with the certificate checked.
        bool https = false;
        std::optional<std::string> cookie = std::nullopt;
    };
    const Case cases[] = {
        {"cookies from ~/",
         "load_cookies = ~/jar.txt\n",
         {{"jar.txt", "127.0.0.1\tFALSE\t/\tFALSE\t2147483647\tvorn\tkept\n"}},
         std::nullopt,
         false,
         "vorn=kept"},
        {"a certificate authority from ~/",
         "ca_certificate = ~/ca.pem\n",
         {{"ca.pem", testkit::read_file(tmp / "cert.pem")}},
         std::nullopt,
         true},
        {"an empty WGETRC", "", {}, ""},
        {"another password in ~/.netrc",
         "",
         {{".netrc", "machine 127.0.0.1 login alice password OtherPassword\n"}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        fs::remove(record);
        const fs::path user_home = tmp / ("home-" + std::to_string(i));
        testkit::write_file(user_home / ".wgetrc", "user_agent = vorn-own-settings\n" + c.wgetrc);
        for (const auto& [name, text] : c.files) testkit::write_file(user_home / name, text);
        const auto before = testkit::tree_contents(user_home);
        const testkit::ScopedEnv own_home("HOME", user_home.string());
        std::optional<testkit::ScopedEnv> wgetrc;
        if (c.wgetrc_variable) {
            wgetrc.emplace("WGETRC", *c.wgetrc_variable);
        } else {
            wgetrc.emplace("WGETRC", std::nullopt);
        }
        testkit::write_file(DOWNLOAD_CONFIG_FILE, "[download]\nquiet = true\ntimeout = 30\n");
        HttpServer server(tmp / "repos", {.credentials = "alice:S3cret",
                                          .record = record,
                                          .tls_pem = c.https ? tmp / "server.pem" : fs::path()});
        DestDatabaseOperate store;
        try {
            store.add_source(with_userinfo(server.url("main"), "alice:S3cret"), out);
        } catch (const BaseCustomException& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
        const auto requests = noted(record);
        EXPECT_FALSE(requests.empty());
        for (const auto& request : requests) {
            EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
            if (!request.at("authorization").is_null())
                EXPECT_EQ(request.at("authorization"), "alice:S3cret");
            if (c.cookie) EXPECT_EQ(request.at("cookie"), *c.cookie);
        }
        EXPECT_EQ(testkit::tree_contents(user_home), before);
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
    }
}

// A run started with standard streams closed has its own pipes on their numbers: wget
// still reads the password from its own descriptor 3, and the repository gets it whole.
TEST_F(DownloadCredentialsFetch, ARunWithoutStandardStreamsStillHandsWgetThePassword) {
    testkit::write_file(DOWNLOAD_CONFIG_FILE, "[download]\nquiet = true\ntimeout = 10\n");
    const std::vector<std::vector<int>> closed_sets = {{2}, {1, 2}, {0, 1, 2}};
    for (const auto& closed : closed_sets) {
        SCOPED_TRACE(testing::PrintToString(closed));
        fs::remove(record);
        fs::remove_all(out);
        HttpServer server(tmp / "repos", {.credentials = "alice:S3cr/et", .record = record});
        const std::string address = with_userinfo(server.url("main"), "alice:S3cr%2Fet");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const int fd : closed) ::close(fd);
            try {
                DestDatabaseOperate store;
                store.add_source(address, out);
                ::_exit(store.find_file_by_suffix("primary.sqlite").size() == 1 ? 0 : 1);
            } catch (...) {
            }
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::set<std::string> authorized;
        for (const auto& request : noted(record)) {
            if (request.at("authorization").is_null()) continue;
            EXPECT_EQ(request.at("authorization"), "alice:S3cr/et");
            authorized.insert(request.at("path"));
        }
        EXPECT_THAT(authorized, SizeIs(3));
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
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
// with the run; what a kill outright leaves of it, a lock and links, the next run removes.
// Neither touches what the links lead to in the user's home.
TEST_F(DownloadCredentialsFetch, NoFileHoldsThePasswordAfterTheRunIsStoppedOrKilled) {
    const std::string password = "S3cr/et#PW?1";
    fill_home();
    const auto home_before = testkit::tree_contents(tmp / "home");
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
        // Until the server has let wget in with the password, or give up.
        const auto let_in = [&] {
            const auto requests = noted(record);
            return !requests.empty() && !requests.back().at("authorization").is_null();
        };
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!let_in() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto requests = noted(record);
        ASSERT_TRUE(let_in());
        EXPECT_EQ(requests.back().at("authorization"), "alice:" + password);
        // How many round trips wget makes before it answers the challenge varies with its
        // version and with how soon the server closes a connection; none of them carries
        // the password.
        for (std::size_t i = 0; i + 1 < requests.size(); ++i)
            EXPECT_EQ(requests[i].at("authorization"), runtime::Json()) << i;
        EXPECT_THAT(files_holding(password), testing::IsEmpty());
        ::kill(child, signal);
        if (signal == SIGKILL) ::kill(requests.back().at("pid").get<pid_t>(), SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
        EXPECT_THAT(files_holding(password), testing::IsEmpty());
        EXPECT_EQ(remove_abandoned_wget_homes(), signal == SIGKILL ? 1 : 0);
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
        // What wget's home linked to stays.
        EXPECT_EQ(testkit::tree_contents(tmp / "home"), home_before);
    }
}

}  // namespace
}  // namespace vorn::target_record_access
