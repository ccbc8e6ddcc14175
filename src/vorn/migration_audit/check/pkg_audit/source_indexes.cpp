// Source-side indexes and shared lookups: what installed packages provide, the file paths
// of named packages, the installed packages behind a destination package, and the verdict
// on a reserved package whose requires fail.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

// Fills and returns a fresh index through the overload below.
ProvidesIndex PkgAudit::_collect_package_provides(const std::vector<std::string>& packages) {
    ProvidesIndex result;
    _collect_package_provides(packages, result);
    return result;
}

// Adds to result without clearing it, so provides from several package lists can be gathered into
// one index. Names without a collected source record are logged and skipped.
void PkgAudit::_collect_package_provides(const std::vector<std::string>& packages,
                                         ProvidesIndex& result) {
    for (const auto& name : packages) {
        const PkgHarvestRecord* record = src_collect_results().find(name);
        if (!record) {
            LOG.warning("collect provides error in source for " + name);
            continue;
        }
        const std::string owner = record->src_pkg_name().get<std::string>();
        for (const auto& provide : record->binpkg_offers()) {
            RequireTriple parsed = _parse_require(provide.get<std::string>());
            // Keyed by the last path component of the parsed provide name; the entry holds the
            // provide's version and the record's src_pkg_name as its owner.
            result.add(last_path_component(parsed.name), {std::move(parsed.version), owner});
        }
    }
}

// A collected source record is preferred over a destination record with the same name. A name
// found in neither adds nothing and is not reported.
Trie PkgAudit::_collect_files(const std::vector<std::string>& packages) const {
    Trie trie;
    for (const auto& name : packages) {
        if (const PkgHarvestRecord* record = src_collect_results().find(name)) {
            trie.add(record->files());
        } else if (const DestPackageRecord* dest = dest_package_info.find(name)) {
            trie.add(dest->files);
        }
    }
    return trie;
}

std::vector<std::string> PkgAudit::_search_src_pkg_name_by_dest_package_name(
    const std::string& pkg_name) const {
    return check_result.src_to_dest_pkg.sources_of(pkg_name);
}

void PkgAudit::_check_reserved_summary(const std::string& pkg_name,
                                       const PkgHarvestRecord& pkg_data) {
    // Only packages listed with a require conflict or a missing require are judged here.
    if (!listed(require_conflict, pkg_name) && !listed(require_missing, pkg_name)) return;
    const Json& dependents = pkg_data.provide_pkg();
    // A package that is no application package and that nothing depends on is deleted. Otherwise
    // the run fails unless _check_conflict_database returns true.
    if (!listed(application_packages, pkg_name) && dependents.empty()) {
        src_delete_pkg.add(pkg_name);
        return;
    }
    if (!_check_conflict_database()) check_result.summary.result = AuditVerdictRecord::FAILED;
}

}  // namespace vorn::pkg_audit
