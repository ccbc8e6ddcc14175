#pragma once
// A test suite over one destination repository, built from the suite's specs before its
// first test and removed after its last; each test makes audits with it loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"

namespace vorn::pkg_audit_test {

template <const std::vector<testkit::RpmSpec>& (*DestinationSpecs)()>
class DestRepoSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        repo_dir_ = new testkit::TempDir();
        make_dest_repo(repo_dir_->path() / "repo", DestinationSpecs());
    }
    static void TearDownTestSuite() {
        delete repo_dir_;
        repo_dir_ = nullptr;
    }
    static std::string repo() { return (repo_dir_->path() / "repo").string(); }

    // An audit over the repository with the destination databases loaded.
    std::unique_ptr<pkg_audit::PkgAudit> loaded_audit(
        const pkg_harvest_record::PkgHarvestMap& records, pkg_audit::PkgAuditOptions options = {}) {
        options.repo_sources = repo();
        options.src_base_info = &base_;
        options.src_collect_results = &records;
        auto audit = std::make_unique<pkg_audit::PkgAudit>(std::move(options));
        audit->_load_dest_database();
        return audit;
    }

    // The destination packages the installed package is mapped onto.
    static std::vector<std::string> mapped_to(const pkg_audit::PkgAudit& audit,
                                              const std::string& src) {
        const auto* entry = audit.check_result.src_to_dest_pkg.find(src);
        return entry ? entry->dest_pkg : std::vector<std::string>{};
    }

    harvest_kind_record::HarvestKindRecord base_;

  private:
    static inline testkit::TempDir* repo_dir_ = nullptr;
};

}  // namespace vorn::pkg_audit_test
