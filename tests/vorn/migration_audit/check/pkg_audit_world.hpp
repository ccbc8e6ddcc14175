#pragma once
// Destination repositories made from real RPMs with createrepo_c, unpacked the way the
// metadata fetch leaves them, and source package records as the collector writes them.
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/rpm_world.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

namespace vorn::pkg_audit_test {

// Builds the packages and indexes them in dir; the primary and filelists databases lie
// unpacked in dir/repodata. Returns dir.
std::filesystem::path make_dest_repo(const std::filesystem::path& dir,
                                     const std::vector<testkit::RpmSpec>& specs);

// The unpacked primary database of a repository made by make_dest_repo.
std::filesystem::path primary_db(const std::filesystem::path& repo);

// An installed package as collected: information fields, files, provides texts and the
// installed packages it requires (with the require text that each one meets).
struct SourcePackage {
    std::string name;
    std::string version = "1.0";
    std::string release = "1";
    std::string epoch;  // empty: none
    std::string arch = "x86_64";
    std::vector<std::string> files;
    std::vector<std::string> provides;
    // require text -> installed package providing it
    std::vector<std::pair<std::string, std::string>> requires_;

    std::string full_name() const { return name + "-" + version + "-" + release + "." + arch; }
};

pkg_harvest_record::PkgHarvestMap source_records(const std::vector<SourcePackage>& packages);

}  // namespace vorn::pkg_audit_test
