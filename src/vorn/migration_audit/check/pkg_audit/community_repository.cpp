// The community repository pass: a package removed after the upgrade may have a
// replacement in the community repository, found with the same obsoletes and same-name
// searches that map packages to the official repositories.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/source_info.hpp"

namespace vorn::pkg_audit {

void PkgAudit::_check_kzpkgs() {
    const std::vector<std::string> primary_db_paths =
        dest_kzpkgs_data.find_file_by_suffix("primary.sqlite");
    // A copy: the list is read, never changed, and the searches below must not see it move.
    const std::vector<std::string> post_delete = check_result.src_post_delete_pkg.items();
    for (const auto& name : post_delete) {
        if (kernel_packages.contains(name)) continue;
        const PkgHarvestRecord* record = src_collect_results().find(name);
        if (!record) continue;
        const std::string short_name = source_info_text(*record, "Name").value_or("");
        // One map for both searches: the obsoletes search may normalise it before the
        // same-name search reads it.
        VersionMap provide_version = _package_version(source_info_text(*record, "Epoch"),
                                                      source_info_text(*record, "Version"),
                                                      source_info_text(*record, "Release"));
        CandidateList candidates;
        const CandidateSearch search{name, short_name, &provide_version, &primary_db_paths,
                                     &candidates};
        if (_check_obsoletes(search) || _check_packages(search)) _collect_kzpkgs_info(candidates);
    }
}

void PkgAudit::_collect_kzpkgs_info(const CandidateList& check_result) {
    for (const auto& entry : check_result) {
        this->check_result.add_src_to_kzpkgs_pkg(entry.src_pkg_name(), entry.dest_pkg_name());
        _collect_dest_package_info(entry.dest_pkg_name(), entry.pkg_key, entry.db_path());
    }
}

}  // namespace vorn::pkg_audit
