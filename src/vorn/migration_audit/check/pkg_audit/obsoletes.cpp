// Obsoletes among the upgrade packages: a source package first mapped to an obsoleting
// destination package is upgraded to the extra installs of its own name once the require
// closure has planned them, and the obsoleting packages that nothing needs any more leave
// the plan together with what only they pulled in.
#include <set>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/source_info.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

bool names_in_reason(const ReasonTuple& reason, const std::string& name) {
    for (const auto& value : reason)
        if (const auto* text = std::get_if<std::string>(&value); text && *text == name) return true;
    return false;
}

// The names found in every list of a cycle of removal passes, in the order of the last.
std::vector<std::string> common_to_every_pass(const std::vector<std::vector<std::string>>& passes) {
    std::vector<std::string> common;
    for (const auto& name : passes.back()) {
        bool everywhere = true;
        for (const auto& pass : passes) everywhere = everywhere && listed(pass, name);
        if (everywhere) common.push_back(name);
    }
    return common;
}

}  // namespace

runtime::OrderedMap<std::vector<std::string>> PkgAudit::_collect_extract_install_pkg_short_names()
    const {
    runtime::OrderedMap<std::vector<std::string>> short_names;
    for (const auto& name : check_result.dest_extra_install_pkg) {
        const DestPackageRecord* record = dest_package_info.find(name);
        if (!record) continue;
        const std::string short_name = record->short_name();
        if (short_name.empty()) continue;
        short_names.try_emplace(short_name, {}).push_back(name);
    }
    return short_names;
}

void PkgAudit::_check_obsoletes_upgrade_pkg() {
    LOG.info("check obsoletes upgrade ...");
    const auto extra_short_names = _collect_extract_install_pkg_short_names();
    NameSet remove_packages;
    for (std::size_t position = 0; position < check_result.src_to_dest_pkg.size(); ++position) {
        const audit_verdict_record::SrcToDest& entry = check_result.src_to_dest_pkg[position];
        if (entry.dest_pkg.size() != 1) continue;
        const PkgHarvestRecord* src_record = src_collect_results().find(entry.src_pkg);
        if (!src_record) continue;
        const std::string src_short_name = source_name(*src_record);
        if (src_short_name.empty()) continue;
        const DestPackageRecord* dest_record = dest_package_info.find(entry.dest_pkg.front());
        if (!dest_record) continue;
        const std::string dest_short_name = dest_record->short_name();
        if (dest_short_name.empty() || dest_short_name == src_short_name) continue;
        const std::vector<std::string>* same_name = extra_short_names.find(src_short_name);
        if (!same_name) continue;

        for (const auto& name : entry.dest_pkg)
            if (!listed(*same_name, name)) remove_packages.add(name);
        const std::string src_pkg = entry.src_pkg;
        LOG.info(src_pkg + " obsoletes results: " + runtime::list_repr(entry.dest_pkg));
        check_result.src_to_dest_pkg.replace_dest_pkg(position, *same_name);
        LOG.info(src_pkg + " upgrade results: " + runtime::list_repr(*same_name));
    }
    _update_data_after_check_obsoletes(remove_packages);
}

void PkgAudit::_update_data_after_check_obsoletes(const NameSet& remove_packages) {
    const NameSet planned = _collect_upgrade_package_names(false, true);
    const std::vector<std::string> check_remove_packages =
        _check_and_collect_remove_packages(remove_packages);

    NameSet packages;
    for (const auto& name : planned)
        if (!listed(check_remove_packages, name)) packages.add(name);
    NameSet extract_package_from_upgrade;
    for (const auto& name : remove_packages)
        if (!listed(check_remove_packages, name)) extract_package_from_upgrade.add(name);
    packages.update(extract_package_from_upgrade);
    // The reserved source packages stay installed: what they provide and the files they
    // hold must still meet requires after the rebuild. The verdict's reserved list is
    // filled later, so the audit's own set is the one that holds them here.
    packages.update(src_reserved_pkg);
    packages.update(check_result.src_reserve_pkg);

    ProvidesIndex kept_provides;
    for (const auto& [base_name, entries] : provides)
        for (const auto& entry : entries)
            if (packages.contains(entry.pkg_name))
                kept_provides.add(base_name, {entry.version, entry.pkg_name});
    provides.clear();
    provides = std::move(kept_provides);

    // The kept destination packages stay in the order they were loaded in.
    DestPackageMap kept_packages;
    Trie kept_files;
    for (auto& [name, record] : dest_package_info) {
        if (!packages.contains(name)) continue;
        kept_files.add(record.files);
        kept_files.add(record.core_paths);
        kept_packages.insert_or_assign(name, std::move(record));
    }
    for (const auto& name : packages) {
        if (kept_packages.contains(name)) continue;
        if (const PkgHarvestRecord* record = src_collect_results().find(name))
            kept_files.add(record->files());
    }
    files = std::move(kept_files);
    dest_package_info.clear();
    dest_package_info = std::move(kept_packages);

    const NameSet upgrade_packages = _collect_upgrade_package_names(false, false);
    NameSet extra_install;
    for (const auto& name : check_result.dest_extra_install_pkg)
        if (!listed(check_remove_packages, name) && !upgrade_packages.contains(name))
            extra_install.add(name);
    extra_install.update(extract_package_from_upgrade);
    check_result.dest_extra_install_pkg.assign(extra_install.items());
}

std::vector<std::string> PkgAudit::_check_and_collect_remove_packages(
    const NameSet& remove_packages) {
    std::vector<std::string> removal;
    if (remove_packages.empty()) return removal;
    std::vector<std::string> backup_package = remove_packages.items();
    const NameSet upgrade_packages = _collect_upgrade_package_names(false, false);

    // A pass is a function of the list it is given, so the passes either reach a list they
    // reproduce or come back to an earlier one and would go round for ever. Then only the
    // names that every list of that round removes leave the plan.
    std::vector<std::vector<std::string>> passes;
    std::set<std::vector<std::string>> seen;
    while (backup_package != removal) {
        if (!seen.insert(backup_package).second) {
            const auto first = std::find(passes.begin(), passes.end(), backup_package);
            removal = common_to_every_pass({first, passes.end()});
            LOG.warning(
                "removal of obsoleted packages does not settle, keep the packages "
                "that are not removed in every pass");
            break;
        }
        passes.push_back(backup_package);
        removal = std::move(backup_package);
        backup_package = {};
        for (const auto& name : removal)
            if (_check_extract_install_pkg(name, removal, upgrade_packages))
                backup_package.push_back(name);
        for (const auto& name : removal)
            _check_extract_pkg_info(name, backup_package, upgrade_packages);
    }
    LOG.info("remove packages: " + runtime::list_repr(removal));
    return removal;
}

bool PkgAudit::_check_extract_install_pkg(const std::string& check_pkg_name,
                                          const std::vector<std::string>& remove_packages,
                                          const NameSet& upgrade_packages) const {
    if (upgrade_packages.contains(check_pkg_name)) return false;
    for (const auto& [pkg, reasons] : extract_package_info) {
        if (pkg == check_pkg_name || listed(remove_packages, pkg)) continue;
        for (const auto& reason : reasons)
            if (names_in_reason(reason, check_pkg_name)) return false;
    }
    return true;
}

void PkgAudit::_check_extract_pkg_info(const std::string& pkg_name,
                                       std::vector<std::string>& backup_package,
                                       const NameSet& upgrade_packages) const {
    const ReasonList* reasons = extract_package_info.find(pkg_name);
    if (!reasons) return;
    for (const auto& reason : *reasons) {
        const auto* pulled_in =
            reason.empty() ? nullptr : std::get_if<std::string>(&reason.front());
        // An empty first element marks a lookup that found no package.
        if (!pulled_in || pulled_in->empty() || listed(backup_package, *pulled_in)) continue;
        if (_check_extract_install_pkg(*pulled_in, backup_package, upgrade_packages))
            backup_package.push_back(*pulled_in);
    }
}

}  // namespace vorn::pkg_audit
