/*
 * Builds the two repositories of the late-step tests on first use. Each accessor holds a
 * function-local static path, initialised once by build_repo. build_repo builds the RPMs from a
 * spec list in one batch, copies them into Packages and indexes them with createrepo_c. Both
 * repositories live in subfolders of one temporary folder, named after the repository.
 */
#include "pkg_audit_late_world.hpp"

#include <vector>

#include "testkit/rpm_world.hpp"
#include "testkit/testkit.hpp"

namespace vorn::pkg_audit_test {

namespace fs = std::filesystem;
using testkit::RpmSpec;

namespace {

// Two rpm builds, 4.14 and 4.16, share a name; only the newer one needs and ships a macros file.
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
    // createrepo_c writes gzip-compressed metadata. The sqlite files are then unzipped in place,
    // leaving plain .sqlite files that can be opened directly.
    testkit::shell("cd '" + dir.string() + "' && createrepo_c -q --compress-type=gz . && " +
                   "for f in repodata/*.sqlite.gz; do gunzip -f \"$f\"; done");
}

// Each test runs in a process of its own and most need one repository only, so each is
// built (its packages in one rpmbuild batch) when first asked for.
fs::path build_repo(const std::string& name, const std::vector<RpmSpec>& specs) {
    // Lives as long as the test program.
    static testkit::TempDir dir;
    // The build output goes to "build-<name>" beside the repository, so the two repositories never
    // share build files.
    index_repo(dir / name, testkit::build_rpms(dir / ("build-" + name), specs));
    return dir / name;
}

}  // namespace

const fs::path& official_repo() {
    static const fs::path repo = build_repo("official", official_specs());
    return repo;
}

const fs::path& community_repo() {
    static const fs::path repo = build_repo("community", community_specs());
    return repo;
}

}  // namespace vorn::pkg_audit_test
