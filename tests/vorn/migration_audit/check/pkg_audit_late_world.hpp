#pragma once
// The repositories of the late audit steps' tests: an official destination repository and
// a community repository, built from real RPMs and indexed with createrepo_c. Each is
// built once per test program, when first asked for.
#include <filesystem>
#include <string>

namespace vorn::pkg_audit_test {

const std::filesystem::path& official_repo();
const std::filesystem::path& community_repo();

}  // namespace vorn::pkg_audit_test
