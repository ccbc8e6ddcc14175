/*
 * Saves the collected records as JSON and links the collected packages in both directions. Each
 * record first gathers its require packages through collect_require_pkg. Then _set_provide_pkg
 * reads each record's require_pkg() and adds the requiring package's name to every required
 * package that has a record.
 */
#include "vorn/migration_audit/collect/pkg_harvest.hpp"

#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"

namespace vorn::pkg_harvest {

using logs::LOG;

void PkgHarvest::_save_result() {
    _save_collect_result(pkg_harvest_record::to_json(pkg_harvest_result),
                         "pkg_harvest_result.json");
}

void PkgHarvest::_get_require_pkg() {
    LOG.info("collect require packages ...");
    for (auto& [name, record] : pkg_harvest_result) record.collect_require_pkg();
}

void PkgHarvest::_set_provide_pkg() {
    // The names are taken before the loop, so the loop walks a fixed list while records are being
    // changed.
    std::vector<std::string> names;
    names.reserve(pkg_harvest_result.size());
    for (const auto& entry : pkg_harvest_result) names.push_back(entry.first);
    LOG.info("set provide packages ...");
    runtime::ProgressBar bar(names.size(), "set provide packages");
    for (const std::string& provider_of : names) {
        const Json required = pkg_harvest_result.at(provider_of).require_pkg();
        for (const Json& name : required) {
            // A required name with no record in this collection is skipped, so links only ever
            // join collected packages.
            if (PkgHarvestRecord* record = pkg_harvest_result.find(name.get<std::string>())) {
                record->add_provide_pkg(provider_of);
            }
        }
        bar.advance();
    }
}

}  // namespace vorn::pkg_harvest
