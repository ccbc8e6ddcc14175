// Stand-ins for steps other branches of the audit build; each goes when its owner lands.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {

// until conflicts lands: no kernel package is taken as conflicting before the upgrade.
NameSet PkgAudit::_check_pre_conflict() {
    return {};
}

// until req lands: no leftover package is left to the package manager.
void PkgAudit::_check_residual_require() {}

// until req lands
void PkgAudit::_collect_reserved_pkg(pkg_kinship::PkgKinship& relation_ship,
                                     const std::string& pkg_name,
                                     std::vector<std::string>& waiting_analysed_back) {
    const PkgHarvestRecord* record = src_collect_results().find(pkg_name);
    if (!record) return;
    for (const auto& required : record->require_pkg()) {
        const std::string name = required.get<std::string>();
        if (check_result.src_reserve_pkg.contains(name)) {
            relation_ship.add_package(name);
            relation_ship.add_dep_for_pkg(pkg_name, name);
            if (!relation_ship.is_pkg_analysed(name)) waiting_analysed_back.push_back(name);
        } else if (check_result.is_upgrade_pkg(name)) {
            relation_ship.add_dep_for_pkg(pkg_name, check_result.get_upgrade_pkg(name));
        }
    }
}

// until req lands: nothing is pulled in.
bool PkgAudit::_check_and_resolve_package_require(DestPackageMap&, ProvidesIndex&) {
    return true;
}

}  // namespace vorn::pkg_audit
