// The requires closures of business and reserved packages, and the narrowing of the
// reserved set once the upgrade pairs are known.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {

namespace {

// Every found name joins the closure, but it is queued for the next level only if it has not been
// expanded yet, so a cycle of requires cannot loop the walk.
void queue_require(const std::string& name, NameSet& all_requires,
                   const std::vector<std::string>& collected_requires,
                   std::vector<std::string>& wait_collected_requires) {
    all_requires.add(name);
    if (!listed(collected_requires, name)) wait_collected_requires.push_back(name);
}

}  // namespace

// Each name in the record's require list joins the closure as it stands.
void PkgAudit::_collect_requires(const PkgHarvestRecord& pkg_data, NameSet& all_requires,
                                 const std::vector<std::string>& collected_requires,
                                 std::vector<std::string>& wait_collected_requires) {
    for (const auto& name : pkg_data.require_pkg())
        queue_require(name.get<std::string>(), all_requires, collected_requires,
                      wait_collected_requires);
}

// A require that an extra destination package meets for this source package does not pull its
// installed provider into the closure. A provider that is not a string is queued under the empty
// name.
void PkgAudit::_collect_reserved_requires(const PkgHarvestRecord& pkg_data, NameSet& all_requires,
                                          const std::vector<std::string>& collected_requires,
                                          std::vector<std::string>& wait_collected_requires) {
    const std::string src_pkg_name = pkg_data.src_pkg_name().get<std::string>();
    for (const auto& [requirement, provider] : pkg_data.rpm_requires().items()) {
        const FileMatch found =
            _search_extra_install_pkg_for_require(_parse_require(requirement), src_pkg_name);
        if (found.met) continue;
        queue_require(provider.is_string() ? provider.get<std::string>() : "", all_requires,
                      collected_requires, wait_collected_requires);
    }
}

// A breadth-first walk, one level per loop. For example, if A requires B and B requires C, the
// levels are [A], [B] and [C], and the result holds A, B and C.
std::vector<std::string> PkgAudit::_collect_src_require_packages(const std::string& pkg_name,
                                                                 bool check_upgrade) {
    std::vector<std::string> collected_requires;
    std::vector<std::string> wait_collected_requires{pkg_name};
    NameSet all_requires;
    all_requires.add(pkg_name);
    while (!wait_collected_requires.empty()) {
        // The pending level is moved out and the vector reset to empty, so that names found during
        // this level form the next level.
        const std::vector<std::string> analyse_require = std::move(wait_collected_requires);
        wait_collected_requires = {};
        for (const auto& name : analyse_require) {
            // When check_upgrade is set, an upgraded package stays in the closure but is neither
            // recorded as expanded nor followed further.
            if (check_upgrade && check_result.is_upgrade_pkg(name)) continue;
            collected_requires.push_back(name);
            const PkgHarvestRecord* record = src_collect_results().find(name);
            // A name with no harvest record stays in the closure but has nothing to expand.
            if (!record) continue;
            if (check_upgrade) {
                _collect_reserved_requires(*record, all_requires, collected_requires,
                                           wait_collected_requires);
            } else {
                _collect_requires(*record, all_requires, collected_requires,
                                  wait_collected_requires);
            }
        }
    }
    return all_requires.items();
}

// The union of the closures of every given package.
std::vector<std::string> PkgAudit::_collect_software_and_requires(
    const std::vector<std::string>& packages, bool check_upgrade) {
    NameSet software_requires;
    for (const auto& name : packages)
        software_requires.update(_collect_src_require_packages(name, check_upgrade));
    return software_requires.items();
}

// Needs the upgrade pairs in check_result. A reserved package is kept only if the closures of
// business or reserve packages reach it, or if it is itself a reserve package.
void PkgAudit::_filter_reserved_package() {
    NameSet still_needed;
    still_needed.update(_collect_software_and_requires(business_packages, true));
    still_needed.update(_collect_software_and_requires(reserve_packages, true));
    still_needed.update(reserve_packages);
    NameSet narrowed;
    for (const auto& name : src_reserved_pkg)
        if (still_needed.contains(name)) narrowed.add(name);
    src_reserved_pkg = std::move(narrowed);
}

}  // namespace vorn::pkg_audit
