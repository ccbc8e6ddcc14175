// The whole audit from a collection of the sample world's source system against its
// destination repository served on 127.0.0.1: every result file, byte for byte the same
// on every run and equal to the golden files; and its plan beside the decisions of
// libsolv's testsolv for a distupgrade of the same system to the same repository.
//
// Regenerate the golden files after an intended change of the output with
//   VORN_UPDATE_GOLDEN=1 ctest --test-dir build -R PkgAuditEndToEnd
// and read the diff before committing it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "pkg_audit_e2e.hpp"
#include "pkg_audit_solver_plan.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using pkg_audit_test::Collection;
using pkg_audit_test::ResultFiles;

const fs::path& golden_dir() {
    static const fs::path dir =
        testkit::source_dir() / "tests/vorn/migration_audit/check/golden/pkg_audit_e2e";
    return dir;
}

class PkgAuditEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        world_ = new fs::path(pkg_audit_test::sample_world());
        pkg_audit_test::install_knowledge_base(*world_);
        collection_ = new Collection(pkg_audit_test::collect_world(*world_));
    }
    static void TearDownTestSuite() {
        delete collection_;
        delete world_;
        collection_ = nullptr;
        world_ = nullptr;
    }

    // One audit run as the assessment driver starts it, on fresh output folders.
    std::unique_ptr<PkgAudit> run_audit(const std::string& repo_url) {
        fs::remove_all(configs::OUTPUT_DIR + "/" + configs::MIGRATION_AUDIT);
        fs::remove_all(configs::OUTPUT_DIR + "/" + configs::MIGRATION_AUDIT_DEBUG);
        const auto options = utils::load_json_file((*world_ / "world.json").string());
        auto audit = std::make_unique<PkgAudit>(PkgAuditOptions{
            .repo_sources = repo_url,
            .src_base_info = &collection_->base_info,
            .src_collect_results = &collection_->records,
            .target_os_name = options["dest_dist"].get<std::string>(),
            .reserve_packages =
                options["suggested_options"]["reserved_packages"][0].get<std::string>(),
            .business_packages =
                options["suggested_options"]["business_packages"][0].get<std::string>(),
        });
        audit->run();
        return audit;
    }

    static fs::path* world_;
    static Collection* collection_;
};

fs::path* PkgAuditEndToEnd::world_ = nullptr;
Collection* PkgAuditEndToEnd::collection_ = nullptr;

TEST_F(PkgAuditEndToEnd, WritesEveryResultFileTheSameOnEveryRunAsTheGoldenFiles) {
    repo_test::HttpServer server(*world_);
    const auto first_audit = run_audit(server.url("dest-repo"));
    const ResultFiles first = pkg_audit_test::read_results(*first_audit);
    const ResultFiles second = pkg_audit_test::read_results(*run_audit(server.url("dest-repo")));

    for (const char* name :
         {"migration-audit/check_result-JOB_ID.json", "migration-audit/rpm_dep-JOB_ID.txt",
          "migration-audit/upgrade-JOB_ID.json",
          "migration-audit-debug/extract_install_info-JOB_ID.json",
          "migration-audit-debug/dest_collect_result-JOB_ID.json"})
        EXPECT_TRUE(first.contains(name)) << name;
    const auto check = runtime::Json::parse(first.at("migration-audit/check_result-JOB_ID.json"));
    EXPECT_EQ(check["summary"]["src_os"], "centos7.9");
    EXPECT_EQ(check["count_info"]["src_pkg_num"], collection_->records.size());
    EXPECT_FALSE(check["src_to_dest_pkg"].empty());
    EXPECT_FALSE(check["dest_pkg_url"].empty());
    for (const auto& [name, record] : check["dest_pkg_url"].items())
        EXPECT_THAT(record["url"].get<std::string>(),
                    testing::StartsWith("http://127.0.0.1:<port>/dest-repo/Packages/" + name))
            << name;
    EXPECT_THAT(first.at("migration-audit/rpm_dep-JOB_ID.txt"),
                testing::StartsWith("rpm-4.17.0-3.nv6.x86_64.rpm"));

    // Byte for byte between runs, each file on its own so a failure names it.
    EXPECT_EQ(first.size(), second.size());
    for (const auto& [name, content] : first) {
        const auto other = second.find(name);
        ASSERT_NE(other, second.end()) << name;
        EXPECT_TRUE(content == other->second) << name << " differs between two runs";
    }
    EXPECT_EQ(pkg_audit_test::compare_with_golden(first, golden_dir()), "")
        << "set VORN_UPDATE_GOLDEN=1 to rewrite " << golden_dir();
}

// Where the audit's rules differ from a solver's on purpose, with the reason.
const std::map<std::string, std::string>& intended_differences() {
    static const std::map<std::string, std::string> table = {
        // Policy lists: the release and logo packages are swapped for the destination's,
        // configured packages are removed before the upgrade.
        {"replaced only solver centos-logos-70.0.6-3.el7.centos.noarch -> "
         "norvane-logos-6.2-1.nv6.noarch.rpm",
         "swap list"},
        {"replaced only solver centos-release-7-9.2009.1.el7.centos.x86_64 -> "
         "norvane-release-6.2-1.nv6.x86_64.rpm",
         "swap list"},
        {"replaced only solver perl-Time-HiRes-1.9725-3.el7.x86_64 -> "
         "perl-Time-HiRes-1.9764-459.nv6.x86_64.rpm",
         "configured pre-delete package"},
        // A 32-bit build beside the 64-bit one is set aside, not moved to another
        // architecture.
        {"replaced only solver glibc-2.17-317.el7.i686 -> glibc-2.34-60.nv6.x86_64.rpm",
         "i686 duplicate rule"},
        // The audit maps a package whose destination needs what nothing provides and
        // reports the missing require; the solver can only erase it.
        {"replaced only audit tuned-2.11.0-11.el7_9.noarch -> tuned-2.18.0-1.nv6.noarch.rpm",
         "mapped, require reported missing"},
        // Greedy first fit: every obsoleting candidate is kept until the obsoletes pass
        // chooses one.
        {"replaced only audit ntpdate-4.2.6p5-29.el7.centos.2.x86_64 -> "
         "ntpsec-1.2.1-4.nv6.x86_64.rpm",
         "several obsoleting candidates"},
        // A lower destination version is installed beside the kept source package; the
        // solver downgrades it instead.
        {"extra only audit nginx-1.21.5-5.nv6.x86_64.rpm", "low-version pass"},
        // Debian's libsolv is built without rich dependencies: testsolv ignores an "or"
        // or "with" require that the audit meets with an extra install.
        {"extra only audit coreutils-common-9.0-8.nv6.noarch.rpm", "rich require, with"},
        {"extra only audit glibc-minimal-langpack-2.34-60.nv6.x86_64.rpm", "rich require, or"},
    };
    return table;
}

TEST_F(PkgAuditEndToEnd, AgreesWithLibsolvOnADistupgradeExceptWhereItsRulesDiffer) {
    repo_test::HttpServer server(*world_);
    const auto audit = run_audit(server.url("dest-repo"));
    const auto check = runtime::Json::parse(
        pkg_audit_test::read_results(*audit).at("migration-audit/check_result-JOB_ID.json"));
    const auto found = pkg_audit_test::solver_disagreements(
        check, *world_ / "src-rpmdb", *world_ / "dest-repo", intended_differences());
    EXPECT_EQ(found.unexpected, "") << "decisions where the audit and libsolv disagree";
    EXPECT_EQ(found.stale, "") << "listed differences that no longer occur";
}

}  // namespace
}  // namespace vorn::pkg_audit
