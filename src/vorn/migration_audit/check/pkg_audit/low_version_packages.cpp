// Installed packages whose destination counterpart is older: the older package is brought
// into the upgrade as an extra install when its requires resolve.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

void PkgAudit::_analyse_low_version_packages() {
    LOG.info("check low version packages requires...");
    // A copy: adding packages must not disturb the walk over the verdict record's list.
    const auto low_version_pkg = check_result.dest_low_version_pkg;
    for (const auto& [src_pkg_name, dest_pkg_name] : low_version_pkg) {
        const FileMatch found = _search_pkg_info_by_pkg_name(dest_pkg_name);
        if (found.pkg_name.empty() || found.db_path.empty()) {
            LOG.info("can not find package %s in database", dest_pkg_name);
            continue;
        }
        // Unresolved recommends are not a reason to keep the older package out.
        _check_requires_and_add_packages(found.pkg_key, found.db_path, src_pkg_name,
                                         {std::string("low_version")});
    }
}

}  // namespace vorn::pkg_audit
