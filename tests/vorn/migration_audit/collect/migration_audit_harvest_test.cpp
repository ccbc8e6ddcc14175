#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "bulk_world.hpp"
#include "collect_testing.hpp"
#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"

namespace vorn::migration_audit_harvest {
namespace {

namespace fs = std::filesystem;
using runtime::Json;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// The whole installed-package collection over a private database: information with
// epochs and colons, files (thousands in one package), versioned provides, requires met
// by the provide index, by a file owner and by nothing, conflicts, the links between the
// packages and the archive that loads back into the same records.
TEST(MigrationAuditHarvest, CollectsEveryInstalledPackageIntoTheArchive) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::TempDir dir;
    testkit::PrivateRpmDb db;
    collect_testing::FakePrograms programs;
    programs.add_yum();
    db.install(testkit::build_rpms(
        dir.path(), {{.name = "base",
                      .version = "2.5",
                      .epoch = "1",
                      .summary = "base: the tools",
                      .url = "http://example.org:8080/base",
                      .provides = {"basecap = 2.5-1", "libbase.so.1()(64bit)"},
                      .files = {{"/opt/vt/base/tool", "#!/bin/sh\n"}}},
                     {.name = "oldbase", .version = "1.0", .provides = {"basecap = 1.0"}},
                     {.name = "app",
                      .description = "Build Date: none\nsee ###### here",
                      .requires_ = {"basecap >= 2.0", "oldbase", "/opt/vt/base/tool", "missingcap"},
                      .conflicts = {"oldthing < 2"}}}));
    collect_testing::install_big_package(dir.path(), 3000);

    MigrationAuditHarvest harvest;
    harvest.collect();
    EXPECT_EQ(
        testkit::read_file(programs.log_path()),
        "install -y yum-utils\ninstall -y efibootmgr\ninstall -y net-tools\ninstall -y rsync\n"
        "install -y createrepo\ninstall -y yum-priorities\n");
    auto& result = harvest.get_pkg_harvest_result();
    ASSERT_EQ(result.size(), 4u);

    const auto& base = result.at("base-2.5-1.noarch");
    EXPECT_EQ(base.pkg_info().at("Name"), "base");
    EXPECT_EQ(base.pkg_info().at("Epoch"), "1");
    // A value keeps its own colons: only the first one ends the key.
    EXPECT_EQ(base.pkg_info().value("Summary", ""), "base: the tools");
    EXPECT_EQ(base.pkg_info().value("URL", ""), "http://example.org:8080/base");
    EXPECT_THAT(base.binpkg_offers(), Contains("basecap = 2.5-1"));
    EXPECT_THAT(base.files(), ElementsAre("/opt/vt/base/tool"));
    EXPECT_THAT(base.provide_pkg(), ElementsAre("app-1.0-1.noarch"));

    const auto& app = result.at("app-1.0-1.noarch");
    EXPECT_EQ(app.pkg_info().at("Description"), "");
    EXPECT_EQ(app.pkg_info().at("Build Date"), "none");
    EXPECT_THAT(app.files(), IsEmpty());
    EXPECT_THAT(app.rpm_conflicts(), ElementsAre("oldthing < 2"));
    EXPECT_EQ(app.rpm_requires().at("basecap >= 2.0"), "base-2.5-1.noarch");
    EXPECT_EQ(app.rpm_requires().at("oldbase"), "oldbase-1.0-1.noarch");
    // No such file on disk: the live query finds the package that lists it.
    EXPECT_EQ(app.rpm_requires().at("/opt/vt/base/tool"), "base-2.5-1.noarch");
    EXPECT_EQ(app.rpm_requires().at("missingcap"), "");
    EXPECT_THAT(app.require_pkg(),
                UnorderedElementsAre("base-2.5-1.noarch", "oldbase-1.0-1.noarch"));
    EXPECT_EQ(result.at("big-1.0-1.noarch").files().size(), 3001u);  // the directory too

    // The index keeps both providers of a capability in package order, each with its version.
    const auto& offers = harvest.binpkg_offers.at("basecap");
    ASSERT_EQ(offers.size(), 2u);
    // Each version also as the package wrote it, which the comparison reads.
    const Json base_version = {{"epoch", {"1"}},
                               {"version", {"2", "5"}},
                               {"release", {"1"}},
                               {"written", {{"epoch", "1"}, {"version", "2.5"}, {"release", "1"}}}};
    EXPECT_EQ(harvest.binpkg_offers.at("base").front().version, base_version);
    EXPECT_EQ(harvest.binpkg_offers.at("libbase.so.1()(64bit)").front().version, base_version);

    const std::string archive = harvest.archive_path();
    const std::string task = harvest.task_name();
    EXPECT_THAT(collect_testing::archive_members(archive),
                UnorderedElementsAre(task + "/", task + "/base_info.json",
                                     task + "/pkg_harvest_result.json"));
    testkit::TempDir unpacked;
    testkit::shell("tar -xzf '" + archive + "' -C '" + unpacked.str() + "'");
    const auto loaded = pkg_harvest_record::PkgHarvestRecord::load(
        (unpacked / task / "pkg_harvest_result.json").string());
    EXPECT_EQ(pkg_harvest_record::to_json(loaded), pkg_harvest_record::to_json(result));
    const auto info =
        harvest_kind_record::HarvestKindRecord::load((unpacked / task / "base_info.json").string());
    EXPECT_EQ(info.collect_type(), Json::array({"migration-audit-harvest"}));
}

TEST(MigrationAuditHarvest, EmptyDatabaseStillWritesTheArchive) {
    ASSERT_TRUE(testkit::in_sandbox());
    testkit::PrivateRpmDb db;
    collect_testing::FakePrograms programs;
    programs.add_yum();
    MigrationAuditHarvest harvest;
    harvest.collect();
    EXPECT_TRUE(harvest.get_pkg_harvest_result().empty());
    EXPECT_EQ(testkit::read_file(
                  fs::path(harvest.archive_path()).replace_extension("").replace_extension("") /
                  "pkg_harvest_result.json"),
              "{}");
}

}  // namespace
}  // namespace vorn::migration_audit_harvest
