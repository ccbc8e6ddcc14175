// The query facade and its registry over the installed sample knowledge base: the file
// scheme and its verification, the package lookups and the difference lookups.
#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/database/installed_kb.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::host_store_broker {
namespace {

namespace fs = std::filesystem;
using shared_trait::shared_trait;
using store_broker_relay::StoreBrokerRelay;
using testkit::kSampleSource;
using testkit::kSampleTarget;

// The pair name used for the two-distribution paths.
const std::string kPair = kSampleSource + "-" + kSampleTarget;

// Lists the eleven optional paths in the order check() tests them, so the first missing file is
// the one reported.
std::vector<std::optional<std::string>> paths_in_check_order(const HostStoreBroker& broker) {
    return {broker.src_os_json_path,       broker.target_os_json_path,
            broker.double_os_json_path,    broker.src_os_filelists_path,
            broker.src_os_primary_path,    broker.target_os_filelists_path,
            broker.target_os_primary_path, broker.double_os_src_path,
            broker.double_os_target_path,  broker.double_os_src_target_path,
            broker.jdk_api_data_path};
}

// Runs check() and returns its BaseCustomException text, or "" when every file is present; any
// other exception is passed on.
std::string message_of(HostStoreBroker& broker) {
    try {
        broker.check();
    } catch (const BaseCustomException& error) {
        return error.what();
    }
    return "";
}

// Installs the sample knowledge base and runs check(), so every path is set before the broker is
// returned.
HostStoreBroker checked_broker() {
    testkit::install_sample_kb();
    HostStoreBroker broker;
    broker.check();
    return broker;
}

// The paths are built from the run-wide shared_trait names and architecture, laid out as the
// expected list shows for "a", "b" and "x86_64".
TEST(HostStoreBrokerTest, DerivesTheElevenPathsFromTheRunWideValues) {
    // shared_trait is shared by the whole process, so these assignments remain in effect for the
    // later tests.
    shared_trait.src_os_name = "a";
    shared_trait.target_os_name = "b";
    shared_trait.os_arch = "x86_64";
    HostStoreBroker broker;
    // A new broker has no paths until _set_db_path runs.
    for (const auto& path : paths_in_check_order(broker)) EXPECT_FALSE(path.has_value());
    broker._set_db_path();
    const std::string p = configs::DATABASE_PATH;
    const std::vector<std::optional<std::string>> expected = {
        p + "/a/a.json",
        p + "/b/b.json",
        p + "/a-b/a-b.json",
        p + "/a/x86_64/filelists/filelists.sqlite",
        p + "/a/x86_64/primary/primary.sqlite",
        p + "/b/x86_64/filelists/filelists.sqlite",
        p + "/b/x86_64/primary/primary.sqlite",
        p + "/a-b/x86_64/a.sqlite",
        p + "/a-b/x86_64/b.sqlite",
        p + "/a-b/x86_64/a-b.sqlite",
        p + "/a-b/jdk/jdk_api_data.json"};
    EXPECT_EQ(paths_in_check_order(broker), expected);
    // A failed check still leaves the newly computed paths; a later one follows new values.
    EXPECT_EQ(message_of(broker), p + "/a/a.json is not exist");
    // check() computes the paths again on every call, so the new architecture shows up even though
    // the check fails.
    shared_trait.os_arch = "aarch64";
    EXPECT_FALSE(message_of(broker).empty());
    EXPECT_EQ(broker.src_os_primary_path, p + "/a/aarch64/primary/primary.sqlite");
}

// Each file is renamed away in turn, and check() must name exactly that path.
TEST(HostStoreBrokerTest, CheckNamesEachMissingFileInTurn) {
    testkit::install_sample_kb();
    HostStoreBroker broker;
    broker.check();
    const auto paths = paths_in_check_order(broker);
    ASSERT_EQ(paths.size(), 11u);
    for (const auto& path : paths) {
        // Renaming instead of deleting lets the file be put back before the next case.
        const fs::path kept = *path + ".kept";
        fs::rename(*path, kept);
        EXPECT_EQ(message_of(broker), *path + " is not exist");
        fs::rename(kept, *path);
    }
    // Several missing: the first in the check order is named.
    fs::remove(*broker.double_os_json_path);
    fs::remove(*broker.jdk_api_data_path);
    EXPECT_EQ(message_of(broker), *broker.double_os_json_path + " is not exist");
    // A directory passes; a dangling link does not.
    fs::create_directory(*broker.double_os_json_path);
    EXPECT_EQ(message_of(broker), *broker.jdk_api_data_path + " is not exist");
    fs::create_symlink("/nonexistent/jdk.json", *broker.jdk_api_data_path);
    EXPECT_EQ(message_of(broker), *broker.jdk_api_data_path + " is not exist");
}

// close() on a broker that was never checked does not throw. After close() the primary database is
// no longer cached, yet a later lookup still works.
TEST(HostStoreBrokerTest, CloseReleasesTheSqliteEngines) {
    HostStoreBroker unchecked;
    EXPECT_NO_THROW(unchecked.close());
    auto broker = checked_broker();
    EXPECT_TRUE(broker.search_software_by_shortname("kbshell", kSampleSource).first);
    ASSERT_TRUE(table_store_link::TableStoreLink::is_cached(*broker.src_os_primary_path));
    broker.close();
    EXPECT_FALSE(table_store_link::TableStoreLink::is_cached(*broker.src_os_primary_path));
    EXPECT_TRUE(
        broker.search_software_by_shortname("kbshell", kSampleSource).first);  // still usable
}

TEST(HostStoreBrokerTest, UnsupportedDistributionWarnsAndOpensNothing) {
    auto broker = checked_broker();
    // Removing the knowledge base means any database access would throw, so the empty answers show
    // that nothing was opened.
    fs::remove_all(testkit::installed_kb());  // any database access would now raise
    testkit::LogCapture log;
    const PackageAnswer none{false, ""};
    EXPECT_EQ(HostStoreBroker::search_software_by_file("libkb.so.1", "other"), none);
    EXPECT_EQ(broker.search_software_by_cmd("kbshell", "other"), none);
    EXPECT_EQ(broker.search_software_by_python_version("3.6", "other"), none);
    EXPECT_EQ(broker.search_software_by_python_module("kbmod", "other"), none);
    EXPECT_EQ(broker.search_software_by_shortname("kbshell", "other"), none);
    EXPECT_EQ(broker.search_software_by_package("org.kb", "other"),
              (std::pair<bool, std::vector<std::string>>{}));
    // Each of the six lookups logs its own warning.
    EXPECT_EQ(log.at(logger::Level::WARNING), std::vector<std::string>(6, "unsupported os other"));
}

// Each lookup is run against whichever distribution the case names, using the checked broker's
// files.
TEST(HostStoreBrokerTest, PackageLookupsOfBothDistributions) {
    auto broker = checked_broker();
    const std::vector<std::pair<PackageAnswer, PackageAnswer>> cases = {
        {HostStoreBroker::search_software_by_file("libkb.so.1", kSampleSource),
         {true, "kblib-1.0-1.el7.noarch.rpm"}},
        {HostStoreBroker::search_software_by_file("libkb.so.2", kSampleTarget),
         {true, "kblib2-2.0-1.nv6.noarch.rpm"}},
        {HostStoreBroker::search_software_by_file("libkb32.so", kSampleSource), {false, ""}},
        {broker.search_software_by_cmd("kbsh", kSampleSource),
         {true, "kbshell-4.2.46-34.el7.noarch.rpm"}},
        {broker.search_software_by_cmd("kbpython3", kSampleSource), {true, "kbpython.rpm"}},
        {broker.search_software_by_cmd("kbshell", kSampleTarget),
         {true, "kbshell-5.1-2.nv6.noarch.rpm"}},
        {broker.search_software_by_cmd("kbsh", kSampleTarget), {false, ""}},
        {broker.search_software_by_python_version("3.6", kSampleSource),
         {true, "kbpython-3.6.8-18.el7.noarch.rpm"}},
        {broker.search_software_by_python_version("3.9", kSampleTarget),
         {true, "python3-kbmod-2.1-1.nv6.noarch.rpm"}},
        {broker.search_software_by_python_version("3.9", kSampleSource), {false, ""}},
        {broker.search_software_by_python_module("kbmod", kSampleSource),
         {true, "python3-kbmod-2.0-1.el7.noarch.rpm"}},
        {broker.search_software_by_python_module("kbmod", kSampleTarget),
         {true, "python3-kbmod-2.1-1.nv6.noarch.rpm"}},
        {broker.search_software_by_python_module("kbyaml", kSampleTarget), {false, ""}},
        {broker.search_software_by_shortname("kbshell", kSampleSource),
         {true, "kbshell-4.2.46-34.el7.noarch.rpm"}},
        {broker.search_software_by_shortname("kblib2", kSampleTarget),
         {true, "kblib2-2.0-1.nv6.noarch.rpm"}},
        {broker.search_software_by_shortname("kblib2", kSampleSource), {false, ""}},
    };
    // The case index is printed so that a failure can be located.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(HostStoreBrokerTest, EqualDistributionNamesUseTheSourceFiles) {
    auto broker = checked_broker();
    // With the target name equal to the source, the source lookup still answers from the source
    // files.
    shared_trait.target_os_name = kSampleSource;
    EXPECT_EQ(broker.search_software_by_shortname("kbshell", kSampleSource).second,
              "kbshell-4.2.46-34.el7.noarch.rpm");
}

// With an empty operator, a match gives one record whose epoch, version and release are empty
// strings. A path falls back to the file lists, a relative path finds nothing, and no match gives
// found false with one all-empty record.
TEST(HostStoreBrokerTest, RequireLookupsWithAndWithoutOperator) {
    testkit::install_sample_kb();
    using pkg_record_access::CandidateRecord;
    const auto kbtool = HostStoreBroker::search_software_by_require("kbtool", "", kSampleSource);
    EXPECT_EQ(kbtool, (std::pair<bool, std::vector<CandidateRecord>>{
                          true, {{"tomcatkb-7.0-1.el7.noarch.rpm", "", "", ""}}}));
    // A path require falls back to the files only when nothing provides it.
    EXPECT_EQ(HostStoreBroker::search_software_by_require("/usr/bin/kbpython3", "", kSampleSource)
                  .second[0]
                  .software_name,
              "kbpython-3.6.8-18.el7.noarch.rpm");
    EXPECT_EQ(HostStoreBroker::search_software_by_require("/bin/sh", "", kSampleTarget)
                  .second[0]
                  .software_name,
              "kbshell-5.1-2.nv6.noarch.rpm");
    EXPECT_FALSE(
        HostStoreBroker::search_software_by_require("usr/bin/kbpython3", "", kSampleSource).first);
    const auto nothing = HostStoreBroker::search_software_by_require("nothing", "", kSampleSource);
    EXPECT_EQ(nothing, (std::pair<bool, std::vector<CandidateRecord>>{false, {{"", "", "", ""}}}));
    EXPECT_EQ(nothing.second[0].to_json().dump(),
              R"({"software_name":"","epoch":"","version":"","release":""})");
    // With an operator: every provides row with its version fields, also when there is none.
    const auto versioned =
        HostStoreBroker::search_software_by_require("kbshell(abi)", ">=", kSampleTarget);
    EXPECT_EQ(versioned, (std::pair<bool, std::vector<CandidateRecord>>{
                             true, {{"kbshell-5.1-2.nv6.noarch.rpm", "0", "5.1", std::nullopt}}}));
    EXPECT_EQ(HostStoreBroker::search_software_by_require("nothing", "=", kSampleSource),
              (std::pair<bool, std::vector<CandidateRecord>>{}));
}

// search_software_by_file is static and works before check(), while the lookups that use the
// broker's paths throw until check() has set them.
TEST(HostStoreBrokerTest, StaticLookupsNeedNoCheckButPathLookupsDo) {
    testkit::install_sample_kb();
    HostStoreBroker broker;
    EXPECT_TRUE(HostStoreBroker::search_software_by_file("libkb.so.1", kSampleSource).first);
    EXPECT_THROW(broker.search_software_by_shortname("kbshell", kSampleSource),
                 BaseCustomException);
    EXPECT_THROW(broker.search_abi_diff("libkb.so.1"), BaseCustomException);
    broker.check();
    EXPECT_TRUE(HostStoreBroker::search_software_by_file("libkb.so.1", kSampleSource).first);
    // A database that went missing after the check reaches the caller.
    fs::remove(*broker.target_os_primary_path);
    try {
        broker.search_software_by_shortname("kbshell", kSampleTarget);
        FAIL() << "no error";
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "file " + *broker.target_os_primary_path + " not exists");
    }
}

TEST(HostStoreBrokerTest, AbiAndJdkDifferences) {
    auto broker = checked_broker();
    // The ABI lookup reports the source package and its difference entries; an unknown library
    // gives empty fields, which to_json writes as ["","",[]].
    const auto [found, info] = broker.search_abi_diff("libkb.so.1");
    EXPECT_TRUE(found);
    EXPECT_EQ(info.src_package, "kblib-1.1-2.el7.noarch.rpm");
    EXPECT_EQ(info.diff_entries.size(), 2u);
    EXPECT_EQ(broker.search_abi_diff("libnone.so").second.to_json().dump(), R"(["","",[]])");

    // A JdkInterface holds a package, a class, a method and its parameter types.
    const JdkInterface removed{"javax.kb", "Legacy", "old", {"int"}};
    EXPECT_EQ(broker.search_jdk_diff(removed, "8", "11"),
              (std::pair<bool, std::vector<std::string>>{true, {"this method has been removed"}}));
    const JdkInterface date{"java.util", "Date", "getYear", {}};
    // A result can be found false and still carry messages: getYear from 8 to 11 gives two.
    EXPECT_EQ(broker.search_jdk_diff(date, "8", "11").first, false);
    EXPECT_EQ(broker.search_jdk_diff(date, "8", "11").second.size(), 2u);
    EXPECT_EQ(broker.search_jdk_diff(date, "11", "17"),
              (std::pair<bool, std::vector<std::string>>{}));
    // A version pair that is absent from the JDK data throws KeyError.
    EXPECT_THROW(broker.search_jdk_diff(date, "7", "8"), runtime::KeyError);
}

TEST(HostStoreBrokerTest, JavaPackagesOfADistribution) {
    auto broker = checked_broker();
    using Answer = std::pair<bool, std::vector<std::string>>;
    // A Java package name matches exactly; a prefix such as "org.apache" finds nothing.
    EXPECT_EQ(broker.search_software_by_package("javax.servlet", kSampleSource),
              (Answer{true, {"tomcatkb-7.0-1.el7.noarch.rpm", "kblib-1.1-2.el7.noarch.rpm"}}));
    EXPECT_EQ(broker.search_software_by_package("org.apache.catalina", kSampleTarget),
              (Answer{true, {"tomcatkb-9.0-2.nv6.noarch.rpm"}}));
    EXPECT_EQ(broker.search_software_by_package("org.apache", kSampleSource),
              Answer{});               // a prefix only
    shared_trait.os_arch = "aarch64";  // the key follows the architecture
    // After the architecture change, the lookup key has no entry, so it throws KeyError.
    EXPECT_THROW(broker.search_software_by_package("org.kb", kSampleSource), runtime::KeyError);
}

// The two builds' common jars are looked up and each jar's changes are collected; fx.jar has none
// and is left out.
TEST(HostStoreBrokerTest, JavaDifferencesOfOnePackage) {
    auto broker = checked_broker();
    const auto [found, changes] = broker.search_java_diff("Packages/tomcatkb-7.0-1.el7.noarch.rpm",
                                                          "Packages/tomcatkb-9.0-2.nv6.noarch.rpm");
    EXPECT_TRUE(found);
    ASSERT_EQ(changes.size(), 3u);  // catalina.jar, same.jar, tomcatkb-api.jar; fx.jar has none
    // rpm_name is the first location with its last two hyphen fields removed.
    for (const auto& entry : changes) EXPECT_EQ(entry["rpm_name"], "Packages/tomcatkb");
    EXPECT_EQ(changes[0]["jar_name"], "catalina.jar");
    EXPECT_EQ(changes[0]["changes"].size(), 3u);

    testkit::LogCapture log;
    // Packages with different short names log one warning and give found false with no changes.
    const auto other =
        broker.search_java_diff("foo-1.0-1.el7.noarch.rpm", "bar-1.0-1.el9.noarch.rpm");
    EXPECT_FALSE(other.first);
    EXPECT_TRUE(other.second.empty());
    EXPECT_EQ(
        log.at(logger::Level::WARNING),
        std::vector<std::string>{
            "foo-1.0-1.el7.noarch.rpm and bar-1.0-1.el9.noarch.rpm are not the same package"});
    // Same name, not in the databases: nothing in common, still (false, []).
    EXPECT_EQ(broker.search_java_diff("foo-1.0-1.el7.noarch.rpm", "foo-2.0-3.el9.noarch.rpm").first,
              false);
}

// The relay hands out one broker for "local_db"; remote_db and the empty name throw "no <name> db
// handler".
TEST(StoreBrokerRelayTest, HandsOutTheOneFacade) {
    auto& relay = store_broker_relay::store_broker_relay;
    HostStoreBroker& first = relay.get_db_handler_obj(StoreBrokerRelay::local_db);
    for (const auto& path : paths_in_check_order(first)) EXPECT_FALSE(path.has_value());
    EXPECT_EQ(&relay.get_db_handler_obj("local_db"), &first);
    const std::vector<std::pair<std::string, std::string>> failures = {
        {StoreBrokerRelay::remote_db, "no remote_db db handler"}, {"", "no  db handler"}};
    for (const auto& [name, message] : failures) {
        try {
            relay.get_db_handler_obj(name);
            FAIL() << name;
        } catch (const BaseCustomException& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    EXPECT_EQ(&relay.get_db_handler_obj(StoreBrokerRelay::local_db),
              &first);  // the lock was released
    // One caller's check sets the paths every caller sees.
    testkit::install_sample_kb();
    // Checking through one reference sets the paths that every later caller of the relay sees.
    first.check();
    EXPECT_EQ(relay.get_db_handler_obj(StoreBrokerRelay::local_db).src_os_primary_path,
              testkit::installed_primary(kSampleSource));
}

}  // namespace
}  // namespace vorn::host_store_broker
