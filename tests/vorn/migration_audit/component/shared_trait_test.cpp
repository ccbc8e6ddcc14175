/*
 * Tests SharedTrait. A new instance starts empty, and set_config derives the four sqlite paths and
 * the pair folder from DATABASE_PATH, returning whether they all exist. A failed lookup stops
 * after the fields already assigned.
 */
#include "vorn/migration_audit/component/shared_trait.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::shared_trait {
namespace {

namespace fs = std::filesystem;
const std::string kDb = configs::DATABASE_PATH;

void make_db(const std::string& os, const std::string& kind) {
    // Lays out DATABASE_PATH/<os>/x86_64/<kind>/<kind>.sqlite, the shape set_config expects; an
    // empty file is enough to count.
    testkit::write_file(fs::path(kDb) / os / "x86_64" / kind / (kind + ".sqlite"), "");
}

TEST(SharedTrait, FreshInstanceIsEmpty) {
    const SharedTrait trait;
    EXPECT_EQ(trait.src_os_name, "");
    EXPECT_EQ(trait.source_file_dir, "");
    EXPECT_TRUE(trait.src_os_file_content.empty());
    EXPECT_FALSE(trait.batch);
    // An empty path fails the check, while an empty list passes, since nothing in it is missing.
    EXPECT_FALSE(SharedTrait::_check_paths({trait.src_os_primary_path}));
    EXPECT_TRUE(SharedTrait::_check_paths({}));
    EXPECT_EQ(&shared_trait, &shared_trait);
}

TEST(SharedTrait, SetConfigDerivesPathsAndChecksThemAll) {
    // The test writes under DATABASE_PATH, so it must run in the sandbox.
    ASSERT_TRUE(testkit::in_sandbox());
    fs::create_directories(fs::path(kDb) / "centos7.9");
    fs::create_directories(fs::path(kDb) / "Norvane6.2-LTS");
    SharedTrait trait;
    // The OS folders exist but none of the sqlite files do, so the result is false, yet all paths
    // and batch are still set.
    EXPECT_FALSE(trait.set_config("centos7.9", "Norvane6.2-LTS", "x86_64", true));
    EXPECT_EQ(trait.source_file_dir, kDb + "/centos7.9-Norvane6.2-LTS");
    EXPECT_EQ(trait.src_os_primary_path, kDb + "/centos7.9/x86_64/primary/primary.sqlite");
    EXPECT_EQ(trait.target_os_filelists_path,
              kDb + "/Norvane6.2-LTS/x86_64/filelists/filelists.sqlite");
    EXPECT_TRUE(trait.batch);

    for (const auto* os : {"centos7.9", "Norvane6.2-LTS"})
        for (const auto* kind : {"primary", "filelists"}) make_db(os, kind);
    // The pair directory counts when anything stands there, a plain file included.
    testkit::write_file(trait.source_file_dir, "");
    EXPECT_TRUE(trait.set_config("centos7.9", "Norvane6.2-LTS", "x86_64", false));
    fs::remove(trait.target_os_filelists_path);
    // Losing the target filelists file alone turns the result false again.
    EXPECT_FALSE(trait.set_config("centos7.9", "Norvane6.2-LTS", "x86_64", false));
}

TEST(SharedTrait, FailedLookupKeepsEarlierAssignments) {
    fs::create_directories(fs::path(kDb) / "centos7.9");
    SharedTrait trait;
    trait.target_os_primary_path = "old-target";
    trait.source_file_dir = "old-dir";
    // The missing target OS folder throws after both names and the source paths are set. The
    // target paths and source_file_dir are not yet reached, so they keep their old values.
    EXPECT_THROW(trait.set_config("centos7.9", "missing-os", "x86_64", false), BaseCustomException);
    EXPECT_EQ(trait.src_os_name, "centos7.9");
    EXPECT_EQ(trait.target_os_name, "missing-os");
    EXPECT_EQ(trait.src_os_primary_path, kDb + "/centos7.9/x86_64/primary/primary.sqlite");
    EXPECT_EQ(trait.target_os_primary_path, "old-target");
    EXPECT_EQ(trait.source_file_dir, "old-dir");

    trait.set_hardware_config("NewTarget");
    EXPECT_EQ(trait.target_os_name, "NewTarget");
    EXPECT_EQ(trait.src_os_name, "centos7.9");
}

}  // namespace
}  // namespace vorn::shared_trait
