#pragma once
// The repositories of the late audit steps' tests: an official destination repository and
// a community repository, built from real RPMs in one rpmbuild batch and indexed with
// createrepo_c. Built once per test program.
#include <filesystem>
#include <string>

namespace vorn::pkg_audit_test {

struct LateRepos {
    std::filesystem::path official;
    std::filesystem::path community;
};

const LateRepos& late_repos();

}  // namespace vorn::pkg_audit_test
