#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testkit/repo_fixture.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/target_record_access.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/address_mask.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::target_record_access {
namespace {

namespace fs = std::filesystem;
using repo_test::HttpServer;
using testing::Each;
using testing::HasSubstr;
using testing::Not;
using testing::SizeIs;

struct SplitCase {
    std::string address;
    std::string bare;
    std::string user;
    std::string password;
};

TEST(DownloadCredentials, AddressesGiveUpTheirUserAndPasswordAsWgetWouldReadThem) {
    const SplitCase cases[] = {
        {"http://alice:S3cr/et#PW?1@x@host:8080/r/repodata/repomd.xml",
         "http://host:8080/r/repodata/repomd.xml", "alice", "S3cr/et#PW?1@x"},
        {"https://al%69ce:p%25w%3Ad%20x@host/r", "https://host/r", "alice", "p%w:d x"},
        // wget leaves these as they are: no two hexadecimal digits, or a NUL byte.
        {"http://alice:%00%zz%4@host/r", "http://host/r", "alice", "%00%zz%4"},
        {"http://alice:@host/r", "http://host/r", "alice", ""},
        {"http://:pw@host/r", "http://host/r", "", "pw"},
    };
    for (const auto& c : cases) {
        const auto split = split_credentials(c.address);
        ASSERT_TRUE(split) << c.address;
        EXPECT_EQ(split->address, c.bare);
        EXPECT_EQ(split->user, c.user);
        EXPECT_EQ(split->password, c.password);
    }
    for (const std::string address :
         {"http://host/r", "http://alice@host/r", "http://alice@host:8080/r", "http://host/a@b",
          "file:///srv/r", "http:/host/r"}) {
        EXPECT_FALSE(split_credentials(address)) << address;
    }
}

TEST(DownloadCredentials, SettingsKeepTheUsersOwnAndRefuseWhatALineCannotCarry) {
    const AddressCredentials credentials{"http://host/r", "alice", "p w#x/=y"};
    const std::string own = "netrc = off\nhttp_user = alice\nhttp_password = p w#x/=y\n";
    EXPECT_EQ(wget_settings(credentials, ""), own);
    EXPECT_EQ(wget_settings(credentials, "user_agent = mine"), "user_agent = mine\n" + own);
    EXPECT_EQ(wget_settings(credentials, "tries = 2\n"), "tries = 2\n" + own);
    EXPECT_EQ(wget_settings({"http://host/r", "alice", ""}, ""),
              "netrc = off\nhttp_user = alice\nhttp_password = \n");

    const auto refusal = [](const AddressCredentials& c) {
        try {
            wget_settings(c, "");
        } catch (const BaseCustomException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string bad_password =
        "the password for http://host/r begins or ends with white space or holds a line break, "
        "which wget cannot read from its settings file";
    for (const std::string& password :
         std::vector<std::string>{" pw", "pw ", "p\nw", "\tpw", "pw\r", std::string("p\0w", 3)})
        EXPECT_EQ(refusal({"http://host/r", "alice", password}), bad_password) << password;
    EXPECT_EQ(refusal({"http://host/r", "al\nice", "pw"}),
              "the user name for http://host/r begins or ends with white space or holds a line "
              "break, which wget cannot read from its settings file");
    // The same refusal for an address that encodes them.
    EXPECT_THROW(DownloadCredentials("http://alice:p%0Aw@host/r"), BaseCustomException);
    EXPECT_THROW(DownloadCredentials("http://alice:%20pw@host/r"), BaseCustomException);
}

TEST(DownloadCredentials, AnAddressWithoutPasswordIsHandedOverAsItStands) {
    for (const std::string address : {"http://host/r", "http://alice@host/r"}) {
        const DownloadCredentials credentials(address);
        EXPECT_EQ(credentials.address(), address);
        EXPECT_TRUE(credentials.environment().empty());
    }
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
    }

    // The JSON lines the server noted.
    std::vector<runtime::Json> noted() const {
        std::vector<runtime::Json> lines;
        for (const auto& line : runtime::splitlines(testkit::read_file(record)))
            lines.push_back(runtime::Json::parse(line));
        return lines;
    }

    testkit::TempDir tmp;
    fs::path record = tmp / "record.jsonl";
    testkit::ScopedEnv home{"HOME", (tmp / "home").string()};
    testkit::ScopedEnv tmpdir{"TMPDIR", (tmp / "private").string()};
    std::string out = (tmp / "out").string();
};

// As any local user would look: the command line of the program that fetches, seen from
// the server it connects to, while it is connected.
TEST_F(DownloadCredentialsFetch, APasswordReachesWgetOnlyThroughAPrivateSettingsFile) {
    struct Case {
        std::string userinfo;
        std::string user;
        std::string password;
        bool https = false;
    };
    const Case cases[] = {
        {"alice:S3cr/et#PW?1@x", "alice", "S3cr/et#PW?1@x"},
        {"al%69ce:p%25w%3Ad%20xyz", "alice", "p%w:d xyz"},
        {"alice:S3cr/et#PW?1@x", "alice", "S3cr/et#PW?1@x", true},
    };
    fs::create_directories(tmp / "private");
    repo_test::sh(tmp.path(),
                  "openssl req -x509 -newkey rsa:2048 -nodes -keyout server.pem -out cert.pem "
                  "-days 2 -subj /CN=127.0.0.1 2>/dev/null && cat cert.pem >> server.pem");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userinfo + (c.https ? " over HTTPS" : ""));
        fs::remove(record);
        HttpServer server(tmp / "repos", {.credentials = c.user + ":" + c.password,
                                          .record = record,
                                          .tls_pem = c.https ? tmp / "server.pem" : fs::path()});
        const std::string served = server.url("main");
        const std::size_t authority = served.find("://") + 3;
        const std::string address =
            served.substr(0, authority) + c.userinfo + "@" + served.substr(authority);
        testkit::LogCapture logs;
        DestDatabaseOperate store;
        store.add_source(address, out);

        ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
        EXPECT_EQ(utils::load_json_file(out + "/source/url_path.json").begin().key(), address);
        const auto requests = noted();
        // Each file is asked for without and then with the credentials.
        EXPECT_THAT(requests, SizeIs(6));
        for (const auto& request : requests) {
            const std::string argv =
                runtime::join(request.at("argv").get<std::vector<std::string>>(), " ");
            EXPECT_EQ(request.at("argv").at(0), "wget");
            EXPECT_THAT(argv, HasSubstr(" " + server.url("main") + "/"));
            for (const auto& piece : repo_test::password_pieces(c.password))
                EXPECT_THAT(argv, Not(HasSubstr(piece)));
            EXPECT_EQ(request.at("wgetrc_mode"), 0600);
            EXPECT_EQ(request.at("folder_mode"), 0700);
            EXPECT_EQ(fs::path(request.at("wgetrc").get<std::string>()).parent_path().parent_path(),
                      tmp / "private");
            EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
        }
        EXPECT_TRUE(fs::is_empty(tmp / "private"));
        for (const auto& line : logs.messages())
            for (const auto& piece : repo_test::password_pieces(c.password))
                EXPECT_THAT(line, Not(HasSubstr(piece)));
    }
}

// A location in the index that holds an "@" would move where the address is taken apart,
// and hand the password to a host of the index's choosing: it is refused before any
// database is asked for, with or without a password in the repository address.
TEST_F(DownloadCredentialsFetch, AnIndexCannotMoveWhereThePasswordEnds) {
    fs::create_directories(tmp / "private");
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
        for (const auto& request : noted())
            EXPECT_THAT(request.at("path"), HasSubstr("repomd.xml"));
    }
}

// No password, no settings file: a user alone stays in the address, and wget reads the
// user's own settings as it always did.
TEST_F(DownloadCredentialsFetch, AnAddressWithoutPasswordKeepsThePlainCommand) {
    HttpServer server(tmp / "repos", {.record = record});
    const std::string address = "http://alice@" + server.url("main").substr(7);
    DestDatabaseOperate store;
    store.add_source(address, out);
    ASSERT_THAT(store.find_file_by_suffix("primary.sqlite"), SizeIs(1));
    const auto requests = noted();
    ASSERT_THAT(requests, SizeIs(3));
    for (const auto& request : requests) {
        EXPECT_FALSE(request.contains("wgetrc"));
        EXPECT_THAT(request.at("argv").get<std::vector<std::string>>(),
                    testing::Contains(testing::StartsWith(address + "/")));
        EXPECT_EQ(request.at("user_agent"), "vorn-own-settings");
    }
}

// Ctrl-C or a kill while wget reads the file: the file goes with the run.
TEST_F(DownloadCredentialsFetch, ASignalDuringTheFetchTakesTheSettingsFileWithIt) {
    fs::create_directories(tmp / "private");
    HttpServer server(tmp / "repos", {.credentials = "alice:pw", .record = record, .stall = true});
    const std::string address = "http://alice:pw@" + server.url("main").substr(7);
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
    // The fixture's wait: until the server has seen wget, or give up.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(record) || testkit::read_file(record).find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() > give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto requests = noted();
    ASSERT_THAT(requests, SizeIs(1));
    const fs::path wgetrc = requests[0].at("wgetrc").get<std::string>();
    EXPECT_TRUE(fs::exists(wgetrc));
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(fs::exists(wgetrc.parent_path()));
    EXPECT_TRUE(fs::is_empty(tmp / "private"));
}

}  // namespace
}  // namespace vorn::target_record_access
