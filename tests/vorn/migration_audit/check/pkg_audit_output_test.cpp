// The late steps that extend the plan and write it down: the community repository pass,
// the requires of the destination rpm package and the upgrade information file.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>

#include "pkg_audit_late_test_support.hpp"
#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::pkg_audit {
namespace {

namespace fs = std::filesystem;
using pkg_audit_test::community_repo;
using pkg_audit_test::official_audit;
using pkg_audit_test::official_repo;
using ::testing::ElementsAre;

// Looks the installed package up in the community pairs and gives an empty list when it has none,
// so a test can check "no replacement" with empty().
std::vector<std::string> community_of(const PkgAudit& audit, const std::string& src) {
    const auto* entry = audit.check_result.src_to_kzpkgs_pkg.find(src);
    return entry ? entry->dest_pkg : std::vector<std::string>{};
}

TEST(PkgAuditCommunity, PackagesRemovedAfterTheUpgradeFindCommunityReplacements) {
    // Each record is keyed by its full name; this list decides which of the post-delete names
    // below have a record to work from.
    auto records = pkg_audit_test::source_records({
        {.name = "gone"},
        {.name = "dual"},
        {.name = "olderkz", .version = "2.0"},
        {.name = "same"},
        {.name = "plannedkz", .version = "0.5"},
        {.name = "kernel", .version = "4.0"},
    });
    // A record whose info carries only a Version and whose key has no architecture suffix, so
    // there is nothing to match a community package by.
    pkg_harvest_record::PkgHarvestRecord nameless("nameless-1.0-1");
    nameless.add_pkg_info({{"Version", "1.0"}});
    records.insert_or_assign("nameless-1.0-1", std::move(nameless));

    // The audit keeps a pointer to the records, so they must outlive it.
    PkgAudit audit({.src_collect_results = &records});
    const std::string community = community_repo().string();
    // Loads the community repository as the kzpkgs destination source, with the same path given
    // for both arguments.
    audit.dest_kzpkgs_data.add_source(community, community);
    // Of these eight names, only gone, dual, same and plannedkz end up with a pair. kernel,
    // nameless, unrecorded (which has no record) and olderkz (whose only candidate is older) add
    // nothing.
    const std::vector<std::string> post_delete = {
        "gone-1.0-1.x86_64", "dual-1.0-1.x86_64",      "olderkz-2.0-1.x86_64",
        "same-1.0-1.x86_64", "plannedkz-0.5-1.x86_64", "kernel-4.0-1.x86_64",
        "nameless-1.0-1",    "unrecorded-1.0-1.x86_64"};
    audit.check_result.add_src_post_delete_pkg(post_delete);
    // Marks the kernel as a kernel package; the count of four pairs below shows it gets no
    // community replacement.
    audit.kernel_packages.add("kernel-4.0-1.x86_64");
    // Planned by an earlier step: its data stays as it is.
    DestPackageRecord planned("plannedkz-1.0-1.noarch.rpm");
    planned.pkg_info = {{"marker", "planned before"}};
    audit.dest_package_info.insert_or_assign(planned.src_pkg_name, planned);

    audit._check_kzpkgs();

    const auto& pairs = audit.check_result.src_to_kzpkgs_pkg;
    // Four pairs: gone, dual, same and plannedkz, in the order of the post-delete list.
    ASSERT_EQ(pairs.size(), 4u);
    // Both obsoleting packages, newest obsoletes entry first; the same-name package of
    // an obsoleted one is not looked at.
    EXPECT_EQ(pairs[0].src_pkg, "gone-1.0-1.x86_64");
    EXPECT_THAT(pairs[0].dest_pkg,
                ElementsAre("kzobs-b-1.0-1.noarch.rpm", "kzobs-a-1.0-1.noarch.rpm"));
    EXPECT_THAT(community_of(audit, "dual-1.0-1.x86_64"), ElementsAre("kzboth-1.0-1.noarch.rpm"));
    EXPECT_THAT(community_of(audit, "same-1.0-1.x86_64"), ElementsAre("same-3.0-1.noarch.rpm"));
    EXPECT_THAT(community_of(audit, "plannedkz-0.5-1.x86_64"),
                ElementsAre("plannedkz-1.0-1.noarch.rpm"));
    // An older community package is neither taken nor noted as a low version.
    EXPECT_TRUE(community_of(audit, "olderkz-2.0-1.x86_64").empty());
    EXPECT_TRUE(audit.check_result.dest_low_version_pkg.empty());

    // Five records: the four new community packages plus the one planned before the step ran.
    EXPECT_EQ(audit.dest_package_info.size(), 5u);
    for (const char* name : {"kzobs-a-1.0-1.noarch.rpm", "kzobs-b-1.0-1.noarch.rpm",
                             "kzboth-1.0-1.noarch.rpm", "same-3.0-1.noarch.rpm"})
        EXPECT_TRUE(audit.dest_package_info.contains(name)) << name;
    // The earlier record is found by name and kept, not reloaded, so its marker is still there.
    EXPECT_EQ(audit.dest_package_info.find("plannedkz-1.0-1.noarch.rpm")->pkg_info,
              runtime::Json({{"marker", "planned before"}}));
    // The files and the short name of a newly taken package are indexed as it is added.
    EXPECT_TRUE(audit.files.search("/usr/share/same/data"));
    EXPECT_EQ(*audit.dest_pkg_short_names.find("same"), "same-3.0-1.noarch.rpm");
    // The step only reads the post-delete list; it neither drops nor reorders names.
    EXPECT_EQ(audit.check_result.src_post_delete_pkg.items(), post_delete);
}

// With no community source added, the same input produces no pairs and plans no package.
TEST(PkgAuditCommunity, WithoutTheCommunityRepositoryNothingIsRecorded) {
    const auto records = pkg_audit_test::source_records({{.name = "gone"}});
    PkgAudit audit({.src_collect_results = &records});
    audit.check_result.add_src_post_delete_pkg("gone-1.0-1.x86_64");
    audit._check_kzpkgs();
    EXPECT_TRUE(audit.check_result.src_to_kzpkgs_pkg.empty());
    EXPECT_TRUE(audit.dest_package_info.empty());
}

// The rpm package carries the file it requires, so it resolves the require without pulling in a
// second package.
TEST(PkgAuditRpmRequires, TheNewestRpmPackageMeetsItsFileRequireItself) {
    const pkg_harvest_record::PkgHarvestMap records;
    auto audit = official_audit(records);
    // _sort_package_info is given every "rpm" row of the official primary database; the two rows
    // come back sorted, and the first one is used.
    const std::string db = pkg_audit_test::primary_db(official_repo()).string();
    const auto candidates = audit->_sort_package_info(RowGroups<table_store_access::CoreBundles>{
        {audit->dest_queries.packages_by_name("rpm", db), db}});
    ASSERT_EQ(candidates.size(), 2u);
    // Stands for files planned earlier; the call must put this index back the way it found it.
    audit->files.add(std::string("/planned/path"));
    // A stale entry that the call is expected to replace, not extend.
    audit->rpm_deps = {"left from before"};

    audit->_find_requires_for_item(candidates.front().row, candidates.front().db_path);

    // Only the package itself: the stale entry is gone, and no second package was needed.
    EXPECT_THAT(audit->rpm_deps, ElementsAre("rpm-4.16-1.noarch.rpm"));
    // The audit's own file index is back, without the rpm package's files.
    EXPECT_TRUE(audit->files.search("/planned/path"));
    EXPECT_FALSE(audit->files.search("/usr/lib/rpm/macros"));
    EXPECT_TRUE(audit->dest_package_info.empty());
    EXPECT_TRUE(audit->provides.empty());
}

// Compact JSON with no spaces and a fixed key order. The two swap lists are written even when the
// audit holds nothing.
const std::string EMPTY_FILE =
    R"({"reserved_rpm":[],"deleted_rpm":[],"swap_rpm_source":["centos-logos","centos-release"],)"
    R"("swap_rpm_target":["Norvane-logos","Norvane-release"],"low_version_rpm":[],)"
    R"("cleaned_rpm":[]})";

// An empty job_id still gives a file name, "upgrade-.json", in the output directory.
TEST(PkgAuditUpgradeInfo, EmptyListsAndAnEmptyJobId) {
    testkit::TempDir out;
    PkgAudit audit;
    audit.output_path = out.str();
    testkit::LogCapture log;
    audit._extract_and_save_upgrade_info();
    const fs::path file = out / "upgrade-.json";
    EXPECT_EQ(testkit::read_file(file), EMPTY_FILE);
    // The file is written with mode 0640 whatever the process umask is.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // A successful save logs exactly one line, which names the written path.
    EXPECT_THAT(log.messages(), ElementsAre("Upgrade results are saved: " + file.string()));
}

TEST(PkgAuditUpgradeInfo, ExactBytesReplaceAnEarlierFile) {
    testkit::TempDir out;
    PkgAudit audit;
    audit.output_path = out.str();
    audit.job_id = "job-7";
    auto& verdict = audit.check_result;
    verdict.add_src_reserve_pkg(std::vector<std::string>{"app one-1.0", "caf\u00e9-2.0"});
    verdict.add_src_pre_delete_pkg("early-1.0");
    verdict.add_src_post_delete_pkg(std::vector<std::string>{"late-1.0", "late-2.0"});
    // The .rpm suffix is stripped and duplicates are merged. So a and c ("low-1.0-1.noarch.rpm")
    // and b ("low-1.0-1.noarch") all become the one entry "low-1.0-1.noarch", and d becomes
    // "other-2.0-1.x86_64".
    verdict.dest_low_version_pkg = {{"a-3.0", "low-1.0-1.noarch.rpm"},
                                    {"b-3.0", "low-1.0-1.noarch"},
                                    {"c-3.0", "low-1.0-1.noarch.rpm"},
                                    {"d-3.0", "other-2.0-1.x86_64.rpm"}};
    const fs::path file = out / "upgrade-job-7.json";
    // An earlier file, far longer than the new content and mode 0777. The exact-bytes check shows
    // it is replaced whole rather than overwritten in place.
    testkit::write_file(file, std::string(4096, 'x'));
    fs::permissions(file, fs::perms(0777));

    audit._extract_and_save_upgrade_info();

    EXPECT_EQ(testkit::read_file(file),
              R"({"reserved_rpm":["appone-1.0","caf\u00e9-2.0"],"deleted_rpm":["early-1.0"],)"
              R"("swap_rpm_source":["centos-logos","centos-release"],)"
              R"("swap_rpm_target":["Norvane-logos","Norvane-release"],)"
              R"("low_version_rpm":["low-1.0-1.noarch","other-2.0-1.x86_64"],)"
              R"("cleaned_rpm":["late-1.0","late-2.0"]})");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // A single directory entry means no temporary or backup file is left beside the result.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// Keeps files of this process below a few bytes while it lives.
class FileSizeLimit {
  public:
    // Lowers only the soft RLIMIT_FSIZE and leaves the hard limit alone. SIGXFSZ is ignored first,
    // so a write past the limit fails with an error instead of killing the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit first, then the handler, so no write between the two can raise SIGXFSZ
    // into the default action.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_signal_);
    }

  private:
    // The limits as they were at construction, restored by the destructor.
    rlimit saved_{};
    // The SIGXFSZ handler in place before construction.
    void (*previous_signal_)(int) = nullptr;
};

// The save fails partway through. The earlier file must keep its bytes, and no partial file may be
// left.
TEST(PkgAuditUpgradeInfo, AFailedWriteLeavesTheEarlierFileWhole) {
    testkit::TempDir out;
    PkgAudit audit;
    audit.output_path = out.str();
    audit.job_id = "job-8";
    const fs::path file = out / "upgrade-job-8.json";
    testkit::write_file(file, "earlier");
    testkit::LogCapture log;
    {
        // 16 bytes is shorter than any JSON this writer produces (the empty document alone is
        // longer), so the write cannot finish. The block ends the limit before the checks below
        // read files.
        const FileSizeLimit limit(16);
        EXPECT_THROW(audit._extract_and_save_upgrade_info(), BaseCustomException);
    }
    EXPECT_EQ(testkit::read_file(file), "earlier");
    // Still one entry: the failed attempt leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
    // The failure is logged with the target path before the exception reaches the caller.
    EXPECT_THAT(log.messages(), ElementsAre("Generate json file " + file.string() +
                                            " failed, please check your raw data!"));
}

}  // namespace
}  // namespace vorn::pkg_audit
