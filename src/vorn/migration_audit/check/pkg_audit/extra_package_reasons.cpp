// Why each extra package is in the plan: reasons recorded under the requiring package,
// and the walk from an extra package up to what pulled it in.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {

void PkgAudit::_add_extract_install_package_reason(const std::string& pkg_name,
                                                   ReasonTuple reason) {
    extract_package_info.try_emplace(pkg_name, {}).add(std::move(reason));
}

std::string PkgAudit::_check_extract_package_info(const std::string& find_pkg_name,
                                                  NameSet& results) const {
    for (const auto& [pkg, reasons] : extract_package_info) {
        for (const auto& reason : reasons) {
            const auto* first =
                reason.empty() ? nullptr : std::get_if<std::string>(&reason.front());
            if (first && *first == find_pkg_name) {
                results.add(pkg);
                return pkg;
            }
        }
    }
    return "";
}

NameSet PkgAudit::_collect_require_packages(const std::string& pkg_name) const {
    NameSet results;
    // Two extra packages that each pulled the other in would send the walk round for
    // ever: it ends when it comes back to a package it has already climbed from.
    NameSet walked;
    std::string name = pkg_name;
    while (check_result.dest_extra_install_pkg.contains(name)) {
        walked.add(name);
        name = _check_extract_package_info(name, results);
        if (walked.contains(name)) break;
    }
    return results;
}

}  // namespace vorn::pkg_audit
