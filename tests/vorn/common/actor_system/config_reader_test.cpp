/*
 * Tests the configuration readers against real files written at /etc/vorn/vorn.conf inside the
 * sandbox, along with the INI parser and the path helpers beneath them. Each table case rewrites
 * the file with one section and one option, calls a getter, and compares both its result and the
 * ERROR records logged during that call. A case therefore passes only with the right value and
 * exactly the expected message.
 */
#include "vorn/common/actor/config_reader.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "testkit/testkit.hpp"
#include "vorn/common/actor/ini_file.hpp"

namespace vorn::actor {
namespace {

namespace fs = std::filesystem;
using logger::Level;
using testkit::LogCapture;

const std::string kConf = "/etc/vorn/vorn.conf";

class ConfigReader : public ::testing::Test {
  protected:
    // Starts each test without /etc/vorn and with the directories, and the regular file /opt/file,
    // that the table cases name as existing paths.
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        fs::remove_all("/etc/vorn");
        for (const char* dir : {"/opt/backup", "/opt/data/backup", "/opt/a", "/opt/c",
                                "/etc/backup", "/boot/x", "/boot/grub2", "/var/log/backup"})
            fs::create_directories(dir);
        testkit::write_file("/opt/file", "");
    }
    void TearDown() override { fs::remove_all("/etc/vorn"); }

    // Replaces the whole file, so each case sees only the option it writes.
    static void write_conf(const std::string& section, const std::string& option,
                           const std::string& value) {
        testkit::write_file(kConf, "[" + section + "]\n" + option + " = " + value + "\n");
    }
};

std::vector<std::string> errors(const LogCapture& log) {
    return log.at(Level::ERROR);
}

TEST_F(ConfigReader, StorePathIsNormalisedOrRefused) {
    // A relative path that exists from the working directory is still refused.
    fs::create_directories("/opt/relative");
    // From /opt, "relative" names the existing /opt/relative, so its refusal shows that relative
    // paths are refused as such.
    ASSERT_EQ(::chdir("/opt"), 0);
    struct Case {
        std::string value;
        std::string expected;
        std::string error;
    };
    // Values are trimmed and cleared of ".", "//" and ".." before the checks, so
    // /opt/../etc/backup is refused just as /etc/backup is. /var/log/backup and / pass, while
    // paths under /etc, /boot and /usr fail, and a regular file fails like a missing path.
    const std::vector<Case> cases = {
        {"  /opt/data/backup/  ", "/opt/data/backup", ""},
        {"/opt/data/./backup//", "/opt/data/backup", ""},
        {"/opt/c/../data/backup", "/opt/data/backup", ""},
        {"/var/log/backup", "/var/log/backup", ""},
        {"/", "/", ""},
        {"/etc/backup", "", "store path can't be in backup dir"},
        {"/boot/x", "", "store path can't be in backup dir"},
        {"/usr/share", "", "store path can't be in backup dir"},
        {"/opt/../etc/backup", "", "store path can't be in backup dir"},
        {"relative", "", "store path is not exist or illegal"},
        {"/opt/file", "", "store path is not exist or illegal"},
        {"/opt/missing", "", "store path is not exist or illegal"},
        {"", "", "failed to find backup store path"},
    };
    for (const auto& c : cases) {
        write_conf("backup", "store_path", c.value);
        LogCapture log;
        EXPECT_EQ(get_store_path(kConf), c.expected) << c.value;
        const auto logged = errors(log);
        if (c.error.empty()) {
            EXPECT_TRUE(logged.empty()) << c.value;
        } else {
            EXPECT_EQ(logged, std::vector<std::string>{c.error}) << c.value;
        }
    }
}

TEST_F(ConfigReader, BackupDirectoriesMustHoldTheDefaults) {
    struct Case {
        std::string value;
        std::vector<std::string> expected;
        std::string error;
    };
    const std::vector<std::string> defaults = {"/usr", "/etc", "/boot", "/var", "/run"};
    // Entries are split on ";", trimmed and stripped of a trailing slash, and empty ones are
    // dropped. /usr, /etc, /boot, /var and /run must each appear as written, so /usr/local does
    // not stand for /usr. Extra entries, files included, keep their order, and any error empties
    // the result.
    const std::vector<Case> cases = {
        {"/usr; /etc;;/boot;/var;/run;", defaults, ""},
        {"/usr/;/etc;/boot;/var;/run", defaults, ""},
        {"/usr;/etc;/boot;/var;/run;/opt/file;/opt/a",
         {"/usr", "/etc", "/boot", "/var", "/run", "/opt/file", "/opt/a"},
         ""},
        {"/usr;/etc;/boot;/var", {}, "default dir /run not in back up dirs"},
        {"/usr/local;/etc;/boot;/var;/run", {}, "default dir /usr not in back up dirs"},
        {"/usr;/missing;/etc;/boot;/var;/run", {}, "back up dir /missing error"},
        {"/usr;opt;/etc;/boot;/var;/run", {}, "back up dir opt error"},
        {"", {}, "backup dir can't be null"},
    };
    // From /, the relative entry opt names an existing directory, yet it is still refused.
    ASSERT_EQ(::chdir("/"), 0);
    for (const auto& c : cases) {
        write_conf("backup", "backup_dir", c.value);
        LogCapture log;
        EXPECT_EQ(get_back_up_directory(kConf), c.expected) << c.value;
        const auto logged = errors(log);
        EXPECT_EQ(logged,
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error})
            << c.value;
    }
}

// Unlike the backup list, an error here keeps the entries accepted before it and drops the rest,
// and an empty value gives an empty list with no error.
TEST_F(ConfigReader, ExcludeDirectoriesStopAtTheFirstRejectedEntry) {
    std::string deep = "/opt";
    // opt plus d2 to d20 makes 20 components, the deepest allowed; the d21 below it makes 21 and
    // is refused.
    for (int level = 2; level <= 20; ++level) deep += "/d" + std::to_string(level);
    fs::create_directories(deep + "/d21");
    struct Case {
        std::string value;
        std::vector<std::string> expected;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"/opt/a;; /opt/c/ ;/opt/file", {"/opt/a", "/opt/c", "/opt/file"}, ""},
        {"/opt/a;relative/b;/opt/c", {"/opt/a"}, "exclude dir relative/b error"},
        {"/opt/a;/opt/missing;/opt/c", {"/opt/a"}, "exclude dir /opt/missing error"},
        {"/opt/a;/boot/grub2;/opt/c", {"/opt/a"}, "exclude dir can not be in /boot"},
        {"/opt/a;/boot", {"/opt/a"}, "exclude dir can not be in /boot"},
        {deep, {deep}, ""},
        {"/opt/a;" + deep + "/d21;/opt/c",
         {"/opt/a"},
         "20 levels and below of exclude dir is allowed"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        write_conf("backup", "exclude_dir", c.value);
        LogCapture log;
        EXPECT_EQ(get_exclude_directory(kConf), c.expected) << c.value;
        EXPECT_EQ(errors(log),
                  c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error})
            << c.value;
    }
}

// check_level must match a lowercase value exactly. A missing option logs its absence at DEBUG and
// then the level error with empty brackets. The command line keeps its inner spacing but loses its
// outer spaces, and a blank or missing value yields nullopt.
TEST_F(ConfigReader, CheckLevelAndCommandLine) {
    for (const std::string level : {"high_impact", "low_impact"}) {
        write_conf("check", "check_level", level);
        EXPECT_EQ(get_check_level(kConf), level);
    }
    write_conf("check", "check_level", "HIGH_IMPACT");
    {
        LogCapture log;
        EXPECT_EQ(get_check_level(kConf), std::nullopt);
        EXPECT_EQ(errors(log), std::vector<std::string>{"check level [HIGH_IMPACT] error"});
    }
    write_conf("check", "other", "x");
    {
        LogCapture log;
        EXPECT_EQ(get_check_level(kConf), std::nullopt);
        EXPECT_EQ(log.at(Level::DEBUG), std::vector<std::string>{"option check_level not exist"});
        EXPECT_EQ(errors(log), std::vector<std::string>{"check level [] error"});
    }
    write_conf("cmdline", "cmdline_value", "  console=ttyS0  quiet ");
    EXPECT_EQ(get_cmdline(kConf), "console=ttyS0  quiet");
    write_conf("cmdline", "cmdline_value", "   ");
    EXPECT_EQ(get_cmdline(kConf), std::nullopt);
    write_conf("backup", "store_path", "/opt/backup");
    LogCapture log;
    EXPECT_EQ(get_cmdline(kConf), std::nullopt);
    EXPECT_EQ(log.at(Level::DEBUG), std::vector<std::string>{"section cmdline not exist"});
}

// With /etc/vorn present but no file, get_item_value, get_exclude_directory and get_cmdline report
// "not found", while the other three getters report "isn't readable". None of them creates the
// file.
TEST_F(ConfigReader, MissingFileIsReportedAndNeverCreated) {
    fs::create_directories("/etc/vorn");
    {
        LogCapture log;
        EXPECT_EQ(get_item_value(kConf, "backup", "exclude_dir"), "");
        EXPECT_TRUE(get_exclude_directory(kConf).empty());
        EXPECT_EQ(get_cmdline(kConf), std::nullopt);
        EXPECT_EQ(errors(log), std::vector<std::string>(3, "file " + kConf + " not found"));
    }
    {
        LogCapture log;
        EXPECT_EQ(get_store_path(kConf), "");
        EXPECT_TRUE(get_back_up_directory(kConf).empty());
        EXPECT_EQ(get_check_level(kConf), std::nullopt);
        EXPECT_EQ(errors(log), std::vector<std::string>(3, "path " + kConf + " isn't readable"));
    }
    EXPECT_FALSE(fs::exists(kConf));

    // Without the directory, the message is the same and the directory is not created either.
    fs::remove_all("/etc/vorn");
    LogCapture log;
    EXPECT_EQ(get_item_value(kConf, "backup", "store_path"), "");
    EXPECT_EQ(errors(log), std::vector<std::string>{"file " + kConf + " not found"});
    EXPECT_FALSE(fs::exists("/etc/vorn"));
    // A directory at the path is an operating-system error too.
    fs::create_directories(kConf);
    EXPECT_EQ(get_item_value(kConf, "backup", "store_path"), "");
    EXPECT_FALSE(is_file_readable(kConf));
}

TEST_F(ConfigReader, FileThatIsNotIniReachesTheCaller) {
    testkit::write_file(kConf, "[backup]\nstore_path = /opt/backup\nthis line has no delimiter\n");
    // A line without a delimiter throws IniParseError through both the raw getter and the checked
    // getter, rather than being logged.
    EXPECT_THROW(get_item_value(kConf, "backup", "store_path"), IniParseError);
    EXPECT_THROW(get_store_path(kConf), IniParseError);
    // A raw 0xff byte in a value is refused as well.
    testkit::write_file(kConf, std::string("[backup]\nstore_path = /opt/\xff\n"));
    EXPECT_THROW(get_store_path(kConf), IniParseError);
}

// Option names compare case-insensitively and section names case-sensitively. Either "=" or ":"
// delimits, values are trimmed, and an indented line continues the previous value, joined by a
// newline. Options before any section, repeated sections, options repeated in another case, empty
// keys, and empty or unclosed headers all throw.
TEST(IniFile, Dialect) {
    const IniFile file = IniFile::parse(
        "# comment\n; another\n[backup]\nStore_Path =  /opt/x  \nexclude_dir: /a;\n   "
        "/b\n\n[Check]\nlevel=\n");
    EXPECT_EQ(file.get("backup", "store_path"), "/opt/x");
    EXPECT_EQ(file.get("backup", "STORE_PATH"), "/opt/x");
    EXPECT_EQ(file.get("backup", "exclude_dir"), "/a;\n/b");
    EXPECT_EQ(file.get("Check", "level"), "");
    EXPECT_FALSE(file.has_section("check"));
    EXPECT_EQ(file.get("backup", "missing"), std::nullopt);
    for (const char* bad :
         {"key = value\n", "[a]\n[a]\n", "[a]\nk=1\nK=2\n", "[a]\n= v\n", "[a\n", "[]\n"})
        EXPECT_THROW(IniFile::parse(bad), IniParseError) << bad;
}

TEST(PathTests, DepthAndSubDirectories) {
    std::string twenty;
    for (int level = 1; level <= 20; ++level) twenty += "/d" + std::to_string(level);
    // / counts as legal; a relative path never does.
    EXPECT_TRUE(is_dir_depth_legal("/"));
    EXPECT_TRUE(is_dir_depth_legal("/a"));
    EXPECT_TRUE(is_dir_depth_legal(twenty));
    EXPECT_FALSE(is_dir_depth_legal(twenty + "/d21"));
    EXPECT_FALSE(is_dir_depth_legal("a/b"));

    struct Case {
        std::string sub, parent;
        bool expected;
    };
    // Matching is by whole components after trimming, so /database is not under /data and a path
    // counts as under itself. /x is not counted under /, while / is under /.
    for (const auto& c : std::vector<Case>{{"/data/x", "/data", true},
                                           {"/database", "/data", false},
                                           {"/data", "/data", true},
                                           {" /data/x ", "/data ", true},
                                           {"/opt/optx", "/opt", true},
                                           {"/x", "/", false},
                                           {"/", "/", true}})
        EXPECT_EQ(is_sub_directory(c.sub, c.parent), c.expected) << c.sub << " in " << c.parent;
    EXPECT_FALSE(is_store_path_excluded("/data/backup", {}));
    // Returns true once the store path lies under any listed directory; an empty list excludes
    // nothing.
    EXPECT_TRUE(is_store_path_excluded("/data/backup", {"/srv", "/data"}));
    EXPECT_FALSE(is_store_path_excluded("/database", {"/srv", "/data"}));
}

}  // namespace
}  // namespace vorn::actor
