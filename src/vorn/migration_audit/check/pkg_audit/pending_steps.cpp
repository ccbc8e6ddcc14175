// Steps of the audit whose work is not built yet; each leaves the audit state unchanged.
// A step's body moves to the file of its concern when it is built.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {

void PkgAudit::_check_reserved_require() {}
void PkgAudit::_check_upgrade_require() {}
void PkgAudit::_check_config_require() {}
std::vector<Json> PkgAudit::_check_requires_and_add_packages(std::int64_t, const std::string&,
                                                             const std::string&, ReasonTuple) {
    return {};
}

void PkgAudit::_check_obsoletes_upgrade_pkg() {}
void PkgAudit::_check_conflict_pkg() {}
void PkgAudit::_check_dest_pkg_conflict() {}

void PkgAudit::_check_business_software() {}
void PkgAudit::_analyse_reserved_relation() {}
void PkgAudit::_analyse_low_version_packages() {}
void PkgAudit::_check_kzpkgs() {}
void PkgAudit::_extract_and_save_upgrade_info() {}

}  // namespace vorn::pkg_audit
