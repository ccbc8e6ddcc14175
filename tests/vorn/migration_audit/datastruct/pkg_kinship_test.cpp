/*
 * Tests for the package relationship graph. SoftwareRelationData holds one package's flags and
 * dependency list, and PkgKinship keeps those records by package name. Dependency and analysed
 * updates for a name the graph does not hold are ignored. The whole map is written to a JSON file
 * named after a package, with each slash turned into '#', and load reads such a file back, keeping
 * keys that the record type itself never writes.
 */
#include "vorn/migration_audit/datastruct/pkg_kinship.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::pkg_kinship {
namespace {

// Expected output files, compared byte for byte with what the tests write.
const std::filesystem::path kGolden =
    testkit::source_dir() / "tests/vorn/migration_audit/datastruct/golden";

TEST(SoftwareRelationData, DependenciesAreListedOnceInFirstOrderAndOneTextIsOneName) {
    // The second argument sets is_input, as the to_json dump below shows.
    SoftwareRelationData record("app", true);
    record.add_dep_package("glibc");
    record.add_dep_package("glibc");
    // The list call adds each name not yet held, in its own order, so glibc and the second zlib
    // are dropped.
    record.add_dep_package({"zlib", "glibc", "openssl", "zlib"});
    // A std::string argument is taken as one name, not as a list of its characters.
    record.add_dep_package(std::string("ab"));
    EXPECT_EQ(record.dep_package(), Json::array({"glibc", "zlib", "openssl", "ab"}));
    EXPECT_EQ(
        runtime::dumps(record.to_json()),
        R"({"package_name": "app", "is_analyse_failed": false, "is_input": true, "is_uncompatible": false, )"
        R"("is_analysed": false, "is_norvane": false, "target_package": [], )"
        R"("dep_package": ["glibc", "zlib", "openssl", "ab"]})");
}

TEST(PkgKinship, AddPackageKeepsAnExistingRecordAndAnswersItsAnalysedFlag) {
    PkgKinship graph;
    // add_package answers the analysed flag of the record held after the call; a second call for
    // app or zlib leaves the first record and its flags as they were.
    EXPECT_TRUE(graph.add_package("app", true, true));
    EXPECT_FALSE(graph.add_package("zlib"));
    EXPECT_TRUE(graph.add_package("app", false, false));
    EXPECT_FALSE(graph.add_package("zlib", true, true));

    const SoftwareRelationData& app = graph.relationship.at("app");
    EXPECT_TRUE(app.is_input());
    EXPECT_TRUE(app.is_analysed());
    EXPECT_FALSE(graph.relationship.at("zlib").is_input());
    EXPECT_EQ(graph.relationship.begin()->first, "app");
}

TEST(PkgKinship, PackagesOutsideTheGraphAreIgnoredAndCountAsAnalysed) {
    PkgKinship graph;
    graph.add_package("app", true, true);
    graph.add_package("zlib");
    // A name outside the graph counts as analysed.
    EXPECT_TRUE(graph.is_pkg_analysed("not-in-graph"));
    EXPECT_FALSE(graph.is_pkg_analysed("zlib"));

    // Neither call creates a record for an unknown name, so the size stays 2.
    graph.add_dep_for_pkg("not-in-graph", "zlib");
    graph.set_analysed("not-in-graph");
    EXPECT_EQ(graph.relationship.size(), 2u);

    graph.add_dep_for_pkg("app", "zlib");
    // The list overload keeps the same no-repeat rule, so only the file name is appended after
    // zlib.
    graph.add_dep_for_pkg("app", {"bash-5.1.8-9.kz2203.aarch64.rpm", "zlib"});
    graph.set_analysed("zlib");
    EXPECT_TRUE(graph.is_pkg_analysed("zlib"));
    EXPECT_EQ(graph.relationship.at("app").dep_package(),
              Json::array({"zlib", "bash-5.1.8-9.kz2203.aarch64.rpm"}));
}

// Two packages, one of them marked analysed, and a dependency list mixing a package name with a
// package file name; golden/relationship.json holds its expected dump.
PkgKinship sample_graph() {
    PkgKinship graph;
    graph.add_package("/opt/app", true, true);
    graph.add_package("python3-pyyaml");
    graph.add_dep_for_pkg("/opt/app", "python3-pyyaml");
    graph.add_dep_for_pkg("/opt/app", {"glibc-2.34-100.kz2203.x86_64.rpm"});
    graph.set_analysed("python3-pyyaml");
    return graph;
}

TEST(PkgKinship, WritesTheWholeGraphUnderTheSlashFreeNameAndLogsTheName) {
    testkit::TempDir dir;
    testkit::LogCapture log;
    sample_graph().write_relationship(dir.str(), "/opt/app");
    // Each '/' in the name becomes '#', so "/opt/app" is written as #opt#app.json.
    const auto written = dir / "#opt#app.json";
    EXPECT_EQ(testkit::read_file(written), testkit::read_file(kGolden / "relationship.json"));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Relationship for /opt/app are saved: " + written.string()});
}

TEST(PkgKinship, AReservedPathTooLongForAFileNameIsWrittenUnderAShortenedName) {
    testkit::TempDir dir;
    testkit::LogCapture log;
    // A 256-character name (5 + 251) that the test treats as too long for a file name;
    // relationship_file_name gives the shortened name that is actually used.
    const std::string reserved = "/opt/" + std::string(251, 'p');
    sample_graph().write_relationship(dir.str(), reserved);
    const std::string file_name = relationship_file_name(reserved);
    EXPECT_TRUE(file_name.starts_with("#opt#ppp"));
    const auto written = dir / file_name;
    EXPECT_EQ(testkit::read_file(written), testkit::read_file(kGolden / "relationship.json"));
    // Both the usual save line and a line naming the shortened file are logged.
    EXPECT_THAT(log.messages(), testing::Contains("Relationship for " + reserved +
                                                  " are saved: " + written.string()));
    EXPECT_THAT(log.messages(), testing::Contains(reserved +
                                                  " is too long for a file name, its "
                                                  "results go to " +
                                                  file_name));
}

TEST(PkgKinship, WriteFailsIntoAMissingDirectoryWithoutALogLine) {
    testkit::TempDir dir;
    testkit::LogCapture log;
    // The save line is logged only after a successful write, so a failed write leaves the log
    // empty.
    EXPECT_THROW(sample_graph().write_relationship((dir / "absent").string(), "app"),
                 runtime::OSError);
    EXPECT_TRUE(log.messages().empty());
}

TEST(PkgKinship, LoadedMapRoundTripsAndAFieldSetLaterFollowsTheLoadedOnes) {
    testkit::TempDir dir;
    RelationshipMap loaded = PkgKinship::load((kGolden / "relationship.json").string());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.begin()->first, "/opt/app");
    // Writing the loaded map back reproduces the golden file byte for byte, so load keeps the keys
    // and their order.
    utils::save_data_to_json_file((dir / "again.json").string(), to_json(loaded));
    EXPECT_EQ(testkit::read_file(dir / "again.json"),
              testkit::read_file(kGolden / "relationship.json"));

    // A record holding only some fields, plus a key the record type never writes.
    testkit::write_file(dir / "old.json",
                        R"({"app": {"package_name": "app", "is_analysed": true, "note": "kept"}})");
    RelationshipMap old = PkgKinship::load((dir / "old.json").string());
    // A field set after loading goes after the loaded keys, and the extra note survives.
    old.at("app").set_is_uncompatible(true);
    EXPECT_EQ(
        runtime::dumps(to_json(old)),
        R"({"app": {"package_name": "app", "is_analysed": true, "note": "kept", "is_uncompatible": true}})");
    // Load fills in no defaults, so reading a field the file lacks throws.
    EXPECT_THROW(old.at("app").dep_package(), runtime::KeyError);
}

TEST(PkgKinship, LoadLetsReaderErrorsThrough) {
    testkit::TempDir dir;
    // A missing file raises the reader's FileNotFoundError, and a record that is not an object
    // raises TypeError; load passes both through unchanged.
    EXPECT_THROW(PkgKinship::load((dir / "missing.json").string()), runtime::FileNotFoundError);
    testkit::write_file(dir / "bad.json", R"({"app": ["not", "an", "object"]})");
    EXPECT_THROW(PkgKinship::load((dir / "bad.json").string()), runtime::TypeError);
}

}  // namespace
}  // namespace vorn::pkg_kinship
