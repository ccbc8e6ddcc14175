#include "pkg_audit_late_world.hpp"

#include <vector>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"

namespace vorn::pkg_audit_test {

namespace fs = std::filesystem;
using testkit::RpmSpec;

namespace {

std::vector<RpmSpec> official_specs() {
    return {
        {.name = "plain", .version = "2.0", .provides = {"plaincap = 2.0"}},
        {.name = "kernel", .version = "5.0"},
        {.name = "lowpkg", .version = "2.0"},
        {.name = "rpm", .version = "4.14"},
        {.name = "rpm",
         .version = "4.16",
         .requires_ = {"/usr/lib/rpm/macros"},
         .files = {{"/usr/lib/rpm/macros", "%_vendor norvane\n"}}},
    };
}

std::vector<RpmSpec> community_specs() {
    return {
        {.name = "kzobs-a", .version = "1.0", .obsoletes = {"gone"}},
        {.name = "kzobs-b", .version = "1.0", .obsoletes = {"gone < 2"}},
        {.name = "kzboth", .version = "1.0", .obsoletes = {"dual"}},
        {.name = "dual", .version = "2.0"},
        {.name = "olderkz", .version = "1.0"},
        {.name = "same", .version = "3.0", .files = {{"/usr/share/same/data", "same\n"}}},
        {.name = "plannedkz", .version = "1.0"},
        {.name = "kernel", .version = "6.0"},
    };
}

void index_repo(const fs::path& dir, const std::vector<fs::path>& rpms) {
    fs::create_directories(dir / "Packages");
    for (const auto& rpm : rpms)
        fs::copy_file(rpm, dir / "Packages" / rpm.filename(), fs::copy_options::overwrite_existing);
    testkit::shell("cd '" + dir.string() + "' && createrepo_c -q --compress-type=gz . && " +
                   "for f in repodata/*.sqlite.gz; do gunzip -f \"$f\"; done");
}

LateRepos build() {
    // Lives as long as the test program; its folder goes with the process's /tmp.
    static testkit::TempDir dir;
    const auto official = official_specs();
    const auto community = community_specs();
    std::vector<RpmSpec> all = official;
    all.insert(all.end(), community.begin(), community.end());
    const auto rpms = testkit::build_rpms(dir / "build", all);
    const auto split = rpms.begin() + static_cast<long>(official.size());
    LateRepos repos{dir / "official", dir / "community"};
    index_repo(repos.official, {rpms.begin(), split});
    index_repo(repos.community, {split, rpms.end()});
    return repos;
}

}  // namespace

const LateRepos& late_repos() {
    static const LateRepos repos = build();
    return repos;
}

}  // namespace vorn::pkg_audit_test
