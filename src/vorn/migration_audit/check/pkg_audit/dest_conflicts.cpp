// Conflicts that the planned destination packages bring: kernel packages whose Conflicts
// entries name a planned package, and planned packages that share one short name, with
// the settlement that decides which source packages go before the upgrade.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/relation_entries.hpp"
#include "vorn/migration_audit/check/pkg_audit/source_info.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

// Reads a JSON array of strings, the group column of a dest_conflict_pkg row, into a vector.
std::vector<std::string> names_of(const Json& group) {
    std::vector<std::string> names;
    for (const auto& name : group) names.push_back(name.get<std::string>());
    return names;
}

}  // namespace

// Examines only installed packages whose names begin with KERNEL, the sole prefix in check_pkg;
// when their Conflicts entries match a planned package's provides, the source packages mapped to
// that planned package are marked and returned, not the kernel package.
NameSet PkgAudit::_check_pre_conflict() {
    NameSet conflict_packages;
    const std::vector<std::string> check_pkg{KERNEL};
    for (const auto& [src_name, src_record] : src_collect_results()) {
        bool examined = false;
        for (const auto& prefix : check_pkg) examined = examined || src_name.starts_with(prefix);
        if (!examined) continue;
        for (const auto& [dest_name, dest_record] : dest_package_info) {
            const auto matches = _compare_conflict_and_provides(src_record, dest_record);
            if (matches.empty()) continue;
            // A planned package that no source package maps to records nothing even when it
            // matches.
            const std::vector<std::string> mapped_sources =
                _search_src_pkg_name_by_dest_package_name(dest_name);
            // One clause per matching pair, each ending in a space.
            std::string details;
            for (const auto& [conflict, provide] : matches)
                details += dest_name + " provide: " + provide + ", " + src_name +
                           " conflict: " + conflict + " ";
            for (const auto& mapped : mapped_sources) {
                conflict_packages.add(mapped);
                check_result.add_provide_conflict_conflict(mapped, dest_name, details);
            }
        }
    }
    LOG.info("conflict provide conflict packages: " + std::to_string(conflict_packages.size()) +
             ", " + runtime::join(conflict_packages.items(), ","));
    return conflict_packages;
}

// Pairs every conflict of the installed package with every provide of the planned one and returns
// each match as the conflict's text and the provide written as name = version.
std::vector<std::pair<std::string, std::string>> PkgAudit::_compare_conflict_and_provides(
    const PkgHarvestRecord& src_pkg_data, const DestPackageRecord& dest_pkg_data) const {
    std::vector<std::pair<std::string, std::string>> matches;
    for (const auto& conflict : conflict_items(*this, src_pkg_data)) {
        for (const auto& provide : dest_pkg_data.binpkg_offers) {
            // The provide stands on the left of the operator and the conflict's version on
            // its right: the conflict bar < 2.1 matches the provide bar = 1.9.
            const bool matched =
                _compare_name_and_version({.require_name = conflict.name,
                                           .provide_name = provide.name,
                                           .require_symbol = conflict.symbol,
                                           .require_version = conflict.version.get(),
                                           .provide_version = provide.version.get()});
            if (!matched) continue;
            // Written after the comparison, from the triple as the comparison left it.
            matches.emplace_back(conflict.display(), _merge_name_symbol_and_version(
                                                         provide.name, "=", *provide.version));
        }
    }
    return matches;
}

void PkgAudit::_check_dest_pkg_conflict() {
    LOG.info("check upgrade packages conflict  ...");
    // Planned packages grouped by short name; packages with an empty short name take no part.
    runtime::OrderedMap<NameSet> dest_pkg_name_to_short_name;
    for (const auto& [name, record] : dest_package_info) {
        const std::string short_name = record.short_name();
        if (short_name.empty()) continue;
        dest_pkg_name_to_short_name.try_emplace(short_name, {}).add(name);
    }
    // A short name shared by two or more planned files puts each of them, once per source package
    // mapped to it, into a conflict row.
    for (const auto& [short_name, group] : dest_pkg_name_to_short_name) {
        if (group.size() < 2) continue;
        for (const auto& member : group)
            _add_conflict_info_for_dest_conflict_packages(short_name, group, member);
    }

    // Source packages that must go before the upgrade join the pre-delete list and leave the
    // post-delete list.
    const std::vector<std::string> chosen = _filter_upgrade_conflict_packages();
    check_result.add_src_pre_delete_pkg(chosen);
    std::vector<std::string> post_delete;
    for (const auto& name : check_result.src_post_delete_pkg)
        if (!listed(chosen, name)) post_delete.push_back(name);
    // The remaining names are copied out first, since their list is cleared before they are added
    // back in their old order.
    check_result.src_post_delete_pkg.clear();
    check_result.add_src_post_delete_pkg(post_delete);
}

// Adds one row per source package mapped to this planned package, holding source, planned file,
// short name and whole group, and records a medium-level conflict; a row settled later gets a
// second record for the same pair.
void PkgAudit::_add_conflict_info_for_dest_conflict_packages(const std::string& short_name,
                                                             const NameSet& packages,
                                                             const std::string& dest_package_name) {
    const std::string details =
        "upgrade packages: " + runtime::join(packages.items(), ",") + " conflict";
    for (const auto& src_pkg : _search_src_pkg_name_by_dest_package_name(dest_package_name)) {
        dest_conflict_pkg.push_back(
            Json::array({src_pkg, dest_package_name, short_name, packages.items()}));
        check_result.add_error_information(
            {.src_pkg_name = src_pkg,
             .dest_pkg_name = dest_package_name,
             .conflict_details = details,
             .conflict_type = AuditVerdictRecord::PROVIDE_PROVIDE_CONFLICT,
             .level = AuditVerdictRecord::MEDIUM});
    }
}

// Decides for each conflict row whether its source package must be removed before the upgrade; a
// row meeting either exemption below is recorded as settled instead of returned.
std::vector<std::string> PkgAudit::_filter_upgrade_conflict_packages() {
    std::vector<std::string> results;
    // Holds the source package of every conflict row, each row's own included, plus the packages
    // already due for pre-delete.
    NameSet pre_delete_and_conflict_pkg;
    for (const auto& row : dest_conflict_pkg)
        pre_delete_and_conflict_pkg.add(row[0].get<std::string>());
    pre_delete_and_conflict_pkg.update(check_result.src_pre_delete_pkg);
    const std::string& conflict_type = AuditVerdictRecord::PROVIDE_PROVIDE_CONFLICT;

    for (const auto& row : dest_conflict_pkg) {
        const std::string src_pkg = row[0].get<std::string>();
        const std::string dest_pkg = row[1].get<std::string>();
        const std::string short_name = row[2].get<std::string>();
        const std::vector<std::string> group = names_of(row[3]);
        auto settle = [&](const std::string& details) {
            check_result.add_error_information({.src_pkg_name = src_pkg,
                                                .dest_pkg_name = dest_pkg,
                                                .conflict_details = details,
                                                .conflict_type = conflict_type,
                                                .level = AuditVerdictRecord::MEDIUM});
        };

        const PkgHarvestRecord* src_data = src_collect_results().find(src_pkg);
        bool has_extra_install = false;
        for (const auto& member : group)
            has_extra_install =
                has_extra_install || check_result.dest_extra_install_pkg.contains(member);
        // First exemption: the installed package's source name equals the group's short name and
        // no member is an extra install; a source package missing from the collected results never
        // takes it.
        if (src_data && source_name(*src_data) == short_name && !has_extra_install) {
            settle("do not need to be removed, reserve one package");
            continue;
        }

        // Second exemption: a package required by any group member maps back to a source package
        // in the set above, whose removal settles the conflict.
        NameSet require_packages;
        for (const auto& member : group) require_packages.update(_collect_require_packages(member));
        NameSet remove_conflict_pkgs;
        for (const auto& name : require_packages)
            for (const auto& source : _search_src_pkg_name_by_dest_package_name(name))
                if (pre_delete_and_conflict_pkg.contains(source)) remove_conflict_pkgs.add(source);
        if (!remove_conflict_pkgs.empty()) {
            settle("do not need to be removed, resolved by " +
                   runtime::join(remove_conflict_pkgs.items(), ","));
            continue;
        }
        // Neither exemption holds, so the source package goes before the upgrade; a package on
        // several rows appears once per row.
        results.push_back(src_pkg);
    }
    return results;
}

}  // namespace vorn::pkg_audit
