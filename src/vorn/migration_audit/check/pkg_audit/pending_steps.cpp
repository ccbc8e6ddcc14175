// Steps of the audit whose work is not built yet; each leaves the audit state unchanged.
// A step's body moves to the file of its concern when it is built.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {


void PkgAudit::_check_business_software() {}
void PkgAudit::_analyse_reserved_relation() {}
void PkgAudit::_analyse_low_version_packages() {}
void PkgAudit::_check_kzpkgs() {}
void PkgAudit::_extract_and_save_upgrade_info() {}

}  // namespace vorn::pkg_audit
