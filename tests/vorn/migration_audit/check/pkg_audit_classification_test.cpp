// Classifying installed packages: application packages by their program files, official
// packages by the source distribution's data in a complete knowledge base.
#include <gtest/gtest.h>
#include <filesystem>

#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/database/installed_kb.hpp"

namespace vorn::pkg_audit {
namespace {

// Builds one source record per installed package plus two by hand; the tests expect tool, odd and
// dir to count as applications, while plain, whose only file is under /usr/libexec, and kbshell,
// whose only file is under /etc, do not.
pkg_harvest_record::PkgHarvestMap classified_records() {
    auto records = pkg_audit_test::source_records({
        {.name = "kbshell", .version = "4.2.46", .release = "34.el7", .files = {"/etc/kbshell/rc"}},
        {.name = "tool", .files = {"/usr/libexec/tool", "/usr/bin/tool", "/usr/bin/tool2"}},
        {.name = "odd", .files = {"/usr/binaries/x"}},
        {.name = "dir", .files = {"/usr/sbin"}},
        {.name = "plain", .files = {"/usr/libexec/plain"}},
    });
    // Records without a short name are looked up in the command table by their full name.
    pkg_harvest_record::PkgHarvestRecord nameless("kbshell-4.2.46-34.el7.noarch");
    // An empty package-info object gives this record no short name, so a match in the knowledge
    // base can only come from its full name.
    nameless.add_pkg_info(runtime::Json::object());
    records.insert_or_assign("kbshell-4.2.46-34.el7.noarch", std::move(nameless));
    pkg_harvest_record::PkgHarvestRecord unknown("unknown-1-1.noarch");
    // The second test expects this record in neither list, even with the sample knowledge base
    // installed.
    unknown.add_pkg_info({{"Name", ""}});
    records.insert_or_assign("unknown-1-1.noarch", std::move(unknown));
    return records;
}

// Compared as a vector, so both the members and the order in which classification lists them must
// match.
const std::vector<std::string> kApplications = {"tool-1.0-1.x86_64", "odd-1.0-1.x86_64",
                                                "dir-1.0-1.x86_64"};

TEST(PkgAuditClassification, WithoutACompleteKnowledgeBaseNoPackageIsOfficial) {
    // Deleting the installed knowledge base leaves classification without a complete one, so every
    // package must fall outside the official list.
    std::filesystem::remove_all(testkit::installed_kb());
    const auto records = classified_records();
    PkgAudit audit({.src_collect_results = &records});
    testkit::LogCapture log;
    audit._classification();
    EXPECT_EQ(audit.application_packages, kApplications);
    EXPECT_TRUE(audit.official_packages.empty());
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"classification ...",
                                        "official packages: 0, application packages: 3"}));
}

// With the sample knowledge base, kbshell is official both through its short name and, in its
// nameless noarch form, through the command table; the application list is unchanged.
TEST(PkgAuditClassification, OfficialPackagesByShortNameOrCommandTable) {
    testkit::install_sample_kb();
    const auto records = classified_records();
    PkgAudit audit({.src_collect_results = &records});
    audit._classification();
    EXPECT_EQ(audit.application_packages, kApplications);
    EXPECT_EQ(audit.official_packages, (std::vector<std::string>{"kbshell-4.2.46-34.el7.x86_64",
                                                                 "kbshell-4.2.46-34.el7.noarch"}));
    // Removes the sample knowledge base again so that later tests start without one.
    std::filesystem::remove_all(testkit::installed_kb());
}

}  // namespace
}  // namespace vorn::pkg_audit
