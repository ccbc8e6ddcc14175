// The business-software rules: which leftover packages go before and which after the
// upgrade, how grave each error entry is, and whether a package that business or reserved
// software needs makes the whole check fail.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

NameSet without(const NameSet& names, const NameSet& removed) {
    NameSet result;
    for (const auto& name : names)
        if (!removed.contains(name)) result.add(name);
    return result;
}

}  // namespace

void PkgAudit::_check_business_software() {
    LOG.info("check business software  ...");
    NameSet conflict_pkg;
    for (const auto& entry : check_result.error_information) conflict_pkg.add(entry.src_pkg);

    NameSet business_requires;
    for (const auto* names : {&business_packages, &reserve_packages})
        for (const auto& name : *names)
            business_requires.update(_collect_src_require_packages(name, true));

    std::vector<std::string> conflict;
    for (const auto& name : business_requires)
        if (conflict_pkg.contains(name) || src_pre_delete_pkg.contains(name))
            conflict.push_back(name);
    if (!conflict.empty()) {
        LOG.error("check results failed, because conflicts: %s", runtime::join(conflict, ","));
        check_result.summary.result = AuditVerdictRecord::FAILED;
    }

    NameSet delete_pkg = without(src_residual_pkg, src_reserved_pkg);
    delete_pkg.update(src_delete_pkg);
    NameSet pre_delete = _check_pre_delete_pkg(delete_pkg, conflict_pkg);
    // The residual requires add their own entries; they name packages the package
    // manager removes by itself, which therefore need not go before the upgrade.
    _check_residual_require();
    pre_delete = without(pre_delete, dnf_remove_packages);
    pre_delete.update(src_pre_delete_pkg);
    NameSet post_delete = without(delete_pkg, pre_delete);
    post_delete.update(kernel_packages);

    check_result.add_src_pre_delete_pkg(pre_delete.items());
    check_result.add_src_post_delete_pkg(post_delete.items());
    check_result.add_src_reserve_pkg(src_reserved_pkg.items());
    // Later calls win: a business conflict outranks a pre-delete package, which outranks
    // one the package manager removes.
    check_result.set_error_level(dnf_remove_packages.items(), AuditVerdictRecord::LOW);
    check_result.set_error_level(pre_delete.items(), AuditVerdictRecord::MEDIUM);
    check_result.set_error_level(conflict, AuditVerdictRecord::HIGH);
}

NameSet PkgAudit::_check_pre_delete_pkg(const NameSet& delete_pkg, const NameSet& conflict_pkg) {
    NameSet result;
    for (const auto& name : delete_pkg)
        if (conflict_pkg.contains(name)) result.add(name);
    result.update(_check_pre_conflict());
    return result;
}

}  // namespace vorn::pkg_audit
