/*
 * Finds the package that delivers a Python module, preferring provides rows named after the module
 * and otherwise falling back to filelists directories under "site-packages/<module>". Either way
 * commons::get_max_count_element picks one key, which is resolved to its location without
 * "Packages/" and passed through commons::decorate_software.
 */
#include "vorn/migration_audit/database/db_data_operate/script_unit_record_access.hpp"

#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_pathindex_pathentry_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::script_unit_record_access {

using table_core_bundles_access::TableCoreBundlesAccess;
using table_core_offers_access::TableCoreOffersAccess;
using table_pathindex_pathentry_access::TablePathindexPathentryAccess;

std::string PythonModuleDataOp::find_software_by_python_module(
    const std::string& module, const std::string& primary_db_path,
    const std::string& filelists_db_path) {
    std::vector<std::int64_t> key_list;
    const auto record_list = TableCoreOffersAccess(primary_db_path).find_all_by_name(module);
    if (!record_list.empty()) {
        // A provides row without a package key adds -1, which still takes part in the choice.
        for (const auto& record : record_list) key_list.push_back(record.pkgKey().value_or(-1));
    } else {
        // For module "yaml" the directory asked for is "site-packages/yaml".
        key_list = TablePathindexPathentryAccess(filelists_db_path)
                       .find_pkg_key_by_dirname("site-packages/" + module);
    }
    // Neither source gave a key, so "" is returned without further queries.
    if (key_list.empty()) return {};
    const std::int64_t pkg_key = commons::get_max_count_element(key_list);
    std::string location_href =
        TableCoreBundlesAccess(primary_db_path).find_location_href_by_pkgkey(pkg_key).value_or("");
    if (!location_href.empty())
        location_href = runtime::replace_all(location_href, "Packages/", "");
    return commons::decorate_software(location_href);
}

}  // namespace vorn::script_unit_record_access
