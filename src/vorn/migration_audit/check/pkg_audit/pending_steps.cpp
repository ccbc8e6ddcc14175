// Steps of the audit whose work is not built yet; each leaves the audit state unchanged.
// A step's body moves to the file of its concern when it is built.
#include "vorn/migration_audit/check/pkg_audit.hpp"

namespace vorn::pkg_audit {



}  // namespace vorn::pkg_audit
