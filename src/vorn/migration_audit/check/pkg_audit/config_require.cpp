// The requires of the system's own that the planned destination set must meet (a boot
// loader recent enough for the upgrade); one that fails marks the whole audit failed.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::pkg_audit {

using logs::LOG;

namespace {

const std::string CONFIG_REQUIRE = "config_require";

std::optional<std::string> info_text(const Json& info, const char* key) {
    const auto it = info.find(key);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

void PkgAudit::_check_config_require() {
    LOG.info("check config requires ...");
    for (const auto& config_require : configs::PACKAGE_REQUIRE) {
        RequireTriple require = _parse_require(config_require);
        const DestPackageRecord* planned = nullptr;
        // Only the first planned package of the name counts; provides never do.
        for (const auto& [pkg_name, record] : dest_package_info) {
            const auto name = info_text(record.pkg_info, "name");
            if (name && !name->empty() && *name == require.name) {
                planned = &record;
                break;
            }
        }
        if (!planned) {
            check_result.add_require_missing(config_require, CONFIG_REQUIRE, require.name);
            check_result.summary.result = AuditVerdictRecord::FAILED;
            continue;
        }
        VersionMap package_version = _package_version(info_text(planned->pkg_info, "epoch"),
                                                      info_text(planned->pkg_info, "version"),
                                                      info_text(planned->pkg_info, "release"));
        if (_compare_version(package_version, require.symbol, *require.version)) continue;
        // Written after the comparison, so both texts show the triples as it normalised them.
        const std::string provide_str =
            _merge_name_symbol_and_version(require.name, "=", package_version);
        const std::string require_text =
            _merge_name_symbol_and_version(require.name, require.symbol, *require.version);
        check_result.add_require_conflict(require_text, provide_str, CONFIG_REQUIRE,
                                          planned->src_pkg_name);
        check_result.summary.result = AuditVerdictRecord::FAILED;
    }
}

}  // namespace vorn::pkg_audit
