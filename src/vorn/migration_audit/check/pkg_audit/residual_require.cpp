// The requires of the installed packages the upgrade deletes: those the planned system
// would no longer meet are recorded, and such packages are left for the package manager
// to remove after the upgrade.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

// Requires of deleted packages are checked against the planned system, and each one it would not
// meet is recorded and marks its package for removal after the upgrade.
void PkgAudit::_check_residual_require() {
    LOG.info("check residual package requires ...");
    // A layer of its own: the audit's own index keeps its keys and lists.
    ProvidesIndex all_provides = ProvidesIndex::over(provides);
    std::vector<std::string> residual;
    // A package that is both residual and reserved is judged only as a reserved package.
    for (const auto& name : src_residual_pkg)
        if (!src_reserved_pkg.contains(name)) residual.push_back(name);
    _collect_package_provides(residual, all_provides);
    std::vector<std::string> trie_packages;
    for (const auto& [name, record] : dest_package_info) trie_packages.push_back(name);
    trie_packages.insert(trie_packages.end(), residual.begin(), residual.end());
    // The file trie covers both the destination packages and the residual ones, so a residual
    // package can meet another residual package's path require.
    const Trie trie = _collect_files(trie_packages);

    runtime::ProgressBar progress(residual.size(), "check residual requires");
    for (const auto& pkg_name : residual) {
        progress.advance();
        const PkgHarvestRecord* record = src_collect_results().find(pkg_name);
        if (!record) continue;
        const bool low_version = std::any_of(
            check_result.dest_low_version_pkg.begin(), check_result.dest_low_version_pkg.end(),
            [&](const auto& pair) { return pair.first == pkg_name; });
        // A package that has a lower-version destination pair is skipped whole.
        if (low_version) continue;
        const std::string src_pkg_name = record->src_pkg_name().get<std::string>();
        for (const auto& [require, provider_value] : record->rpm_requires().items()) {
            const std::string provider =
                provider_value.is_string() ? provider_value.get<std::string>() : "";
            // A rich require stays whole here and is judged as RPM defines it.
            const RequireTriple parsed = _parse_require(require);
            // The require is kept if its full text is found in the file trie, then if the provides
            // meet it, then if its provider is a swap package, in that order.
            if (trie.search(require)) continue;
            if (_check_requires_in_provides(parsed, all_provides, src_pkg_name)) continue;
            if (_check_require_in_swap_pkg(provider)) continue;
            check_result.add_require_missing(require, pkg_name, provider);
            // The remove set is a set, so a package with several unmet requires is listed once.
            dnf_remove_packages.add(pkg_name);
        }
    }
    LOG.info("dnf remove packages: " + std::to_string(dnf_remove_packages.size()) + ", " +
             runtime::join(dnf_remove_packages.items(), ","));
}

// The provider's own record must hold a string "Name" in its pkg_info object that appears in the
// configured swap list; a missing record, info that is not an object or a missing name gives
// false.
bool PkgAudit::_check_require_in_swap_pkg(const std::string& pkg_name) const {
    const PkgHarvestRecord* record = src_collect_results().find(pkg_name);
    if (!record) return false;
    const Json& info = record->pkg_info();
    if (!info.is_object()) return false;
    const auto name = info.find("Name");
    return name != info.end() && name->is_string() &&
           listed(configs::SRC_SWAP_PACKAGES, name->get<std::string>());
}

// Returns the first destination package, in the order of dest_package_info, whose core paths list
// an absolute require name or whose offers satisfy the require's name and version. Returns the
// empty text when none does.
std::string PkgAudit::_get_package_name_from_dest_package_provides(
    const RequireTriple& require) const {
    for (const auto& [pkg_name, record] : dest_package_info) {
        if (require.name.starts_with("/") && listed(record.core_paths, require.name))
            return pkg_name;
        for (const auto& offer : record.binpkg_offers) {
            if (_compare_name_and_version({.require_name = require.name,
                                           .provide_name = offer.name,
                                           .require_symbol = require.symbol,
                                           .require_version = require.version.get(),
                                           .provide_version = offer.version.get()}))
                return pkg_name;
        }
    }
    return "";
}

}  // namespace vorn::pkg_audit
