// The RPM require and Python import analyses: one record per require of the item and per
// non-standard module it imports, pairing the source package with the destination one.
#include <algorithm>
#include <string>

#include "vorn/migration_audit/check/fit_audit.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/pkg_scan/analysers/script_usage_scanner.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"

namespace vorn::fit_audit {

using runtime::Json;
using script_usage_scanner::ScriptUsageScanner;
using store_broker_relay::StoreBrokerRelay;

// Builds one record per (require, provider) pair. A provider that is itself an item of the
// business software is marked RESERVED without querying the destination. Otherwise the require is
// parsed and its destination package is looked up. The source side is always the provider with the
// rpm suffix added.
std::vector<NestedReliantRecord> FitAudit::_analyse_rpm_require(
    const PkgHarvestRecord& software_info, const std::vector<std::string>& legacy_packages) const {
    // The first analyser type serves both for the destination lookup and as the record's dep_type.
    const std::string analyser_type(BinpkgNeedsScanner::analyser_type[0]);
    std::vector<NestedReliantRecord> result;
    for (const auto& [require, provider] : software_info.rpm_requires().items()) {
        const std::string src_provider = provider.get<std::string>();
        std::string target_package;
        // Each require makes a linear search through all item names.
        if (std::find(legacy_packages.begin(), legacy_packages.end(), src_provider) !=
            legacy_packages.end()) {
            // Satisfied inside the business software: nothing to ask the destination.
            target_package = configs::RESERVED;
        } else {
            const auto require_group = binpkg_needs_scanner.parse_require(require);
            target_package = utils::add_rpm_after_package_name(
                binpkg_needs_scanner.get_software(require_group, analyser_type));
        }
        result.emplace_back(NestedReliantRecord::Options{
            .name = require,
            .dep_type = analyser_type,
            .target_package = target_package,
            .src_package = utils::add_rpm_after_package_name(src_provider)});
    }
    return result;
}

std::vector<NestedReliantRecord> FitAudit::_analyse_python_import(
    const PkgHarvestRecord& software_info) const {
    std::vector<NestedReliantRecord> result;
    const HostStoreBroker& handler =
        store_broker_relay::store_broker_relay.get_db_handler_obj(StoreBrokerRelay::local_db);
    for (const Json& module_json : software_info.python_import()) {
        const std::string module = module_json.get<std::string>();
        // Standard-library modules are skipped. Every other imported module becomes one record
        // built from the local knowledge base.
        if (python_std_import.contains(module)) continue;
        result.push_back(ScriptUsageScanner::module_record(handler, module));
    }
    return result;
}

}  // namespace vorn::fit_audit
