/*
 * Tests the package lookups of PkgRecordAccess against the installed sample knowledge base, each
 * given a capability or path, a distribution name and an architecture. They cover choosing one
 * package by its count of provides rows, finding the owner of a path in the file lists, and
 * listing one candidate per provides row. A lookup in an unknown distribution, or against a
 * primary database that has been deleted, throws.
 */
#include "vorn/migration_audit/database/db_data_operate/pkg_record_access.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"
#include "vorn/migration_audit/database/installed_kb.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::pkg_record_access {
namespace {

using testkit::kSampleArch;
using testkit::kSampleSource;
using testkit::kSampleTarget;

// The package with the most provides rows wins, a tie keeps the first package, and no match gives
// "".
TEST(PkgRecordAccessTest, ChoosesTheProviderWithTheMostProvides) {
    testkit::install_sample_kb();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"kbtool", "tomcatkb-7.0-1.el7.noarch.rpm"},            // 6 provides beat 4, though later
        {"libkb.so.1()(64bit)", "kblib-1.0-1.el7.noarch.rpm"},  // equal counts: the first
        {"kbtwo", "python3-kbyaml-5.1-1.el7.noarch.rpm"},       // 4 provides beat 3
        {"/bin/sh", "kbshell-4.2.46-34.el7.noarch.rpm"},
        {"nothing", ""},
        {"/usr/bin/kbpython3", ""},  // a file, not a provide
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(
            PkgRecordAccess::get_software_name_from_provides(name, kSampleSource, kSampleArch),
            expected)
            << name;
    }
    EXPECT_EQ(
        PkgRecordAccess::get_software_name_from_provides("kbshell", kSampleTarget, kSampleArch),
        "kbshell-5.1-2.nv6.noarch.rpm");
}

TEST(PkgRecordAccessTest, FindsTheOwnerOfAPath) {
    testkit::install_sample_kb();
    EXPECT_EQ(PkgRecordAccess::get_software_name_from_files("/usr/bin/kbpython3", kSampleSource,
                                                            kSampleArch),
              "kbpython-3.6.8-18.el7.noarch.rpm");
    EXPECT_EQ(
        PkgRecordAccess::get_software_name_from_files("/usr/bin/kbsh", kSampleTarget, kSampleArch),
        "kbshell-5.1-2.nv6.noarch.rpm");
    EXPECT_EQ(
        PkgRecordAccess::get_software_name_from_files("/usr/bin/none", kSampleSource, kSampleArch),
        "");
}

// One CandidateRecord is returned per provides row; a row without version data keeps nullopt in
// every version field, and to_json writes those as null.
TEST(PkgRecordAccessTest, GivesOneCandidatePerProvidesRow) {
    testkit::install_sample_kb();
    const auto [found, entries] =
        PkgRecordAccess::get_software_data_from_provides("kbtwo", kSampleSource, kSampleArch);
    EXPECT_TRUE(found);
    const std::vector<CandidateRecord> expected = {
        {"python3-kbyaml-5.1-1.el7.noarch.rpm", std::nullopt, std::nullopt, std::nullopt},
        {"python3-kbyaml-compat-1.0-1.el7.noarch.rpm", "0", "1", std::nullopt},
        {"python3-kbyaml-compat-1.0-1.el7.noarch.rpm", "0", "2", std::nullopt},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(
        entries[0].to_json().dump(),
        R"({"software_name":"python3-kbyaml-5.1-1.el7.noarch.rpm","epoch":null,"version":null,"release":null})");
    // No match gives found false and an empty list.
    const auto none =
        PkgRecordAccess::get_software_data_from_provides("nothing", kSampleSource, kSampleArch);
    EXPECT_FALSE(none.first);
    EXPECT_TRUE(none.second.empty());
}

TEST(PkgRecordAccessTest, AnUnknownDistributionRaises) {
    testkit::install_sample_kb();
    EXPECT_THROW(PkgRecordAccess::get_software_name_from_provides("x", "nosuchos", kSampleArch),
                 BaseCustomException);
    // The installed primary database is deleted, so the next lookup has no file to open and
    // throws.
    std::filesystem::remove(testkit::installed_primary(kSampleSource));
    EXPECT_THROW(PkgRecordAccess::get_software_data_from_provides("x", kSampleSource, kSampleArch),
                 BaseCustomException);
}

}  // namespace
}  // namespace vorn::pkg_record_access
