#pragma once
// The whole audit on the sample world: its source system collected from a private rpm
// database, its destination repository served on 127.0.0.1, its knowledge base installed
// where the system looks for it; and the result files read back with what varies from
// run to run (job id, times, server port, fetched-metadata folder) masked.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "testkit/repo_fixture.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit_test {

// The scenario world that the build makes once (scripts/make-sample-world).
std::filesystem::path sample_world();

// The world's source system as the installed-package collector sees it through HOME's
// .rpmmacros, with the base information the audit reads.
struct Collection {
    harvest_kind_record::HarvestKindRecord base_info;
    pkg_harvest_record::PkgHarvestMap records;
};
Collection collect_world(const std::filesystem::path& world);
// The same for the packages of any private rpm database.
Collection collect_rpmdb(const std::filesystem::path& dbpath);

// Copies the world's knowledge base to where the system reads it (sandbox only).
void install_knowledge_base(const std::filesystem::path& world);

// Relative path -> masked content of every file the audit wrote below its result and
// debug folders, the fetched metadata left out.
using ResultFiles = std::map<std::string, std::string>;
ResultFiles read_results(const pkg_audit::PkgAudit& audit);

// Compares with the golden folder, or rewrites it when VORN_UPDATE_GOLDEN is set. Returns
// the differences found (empty when all match).
std::string compare_with_golden(const ResultFiles& files, const std::filesystem::path& golden);

}  // namespace vorn::pkg_audit_test
