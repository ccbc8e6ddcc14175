/*
 * Finds the package whose "python(abi)" provides row carries the given version.
 * commons::get_max_count_element narrows the candidate keys from the provides table to one, that
 * key's location loses "Packages/", and commons::decorate_software shapes the final name.
 */
#include "vorn/migration_audit/database/db_data_operate/script_release_record_access.hpp"

#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::script_release_record_access {

using table_core_bundles_access::TableCoreBundlesAccess;
using table_core_offers_access::TableCoreOffersAccess;

std::string PythonVersionDataOp::find_software_by_python_version(
    const std::string& python_version, const std::string& primary_db_path) {
    const auto pkg_key_list = TableCoreOffersAccess(primary_db_path)
                                  .find_pkg_key_by_name_and_version("python(abi)", python_version);
    // No provider returns "" at once, without reading the bundles table or calling
    // decorate_software.
    if (pkg_key_list.empty()) return {};
    const std::int64_t pkg_key = commons::get_max_count_element(pkg_key_list);
    std::string location_href =
        TableCoreBundlesAccess(primary_db_path).find_location_href_by_pkgkey(pkg_key).value_or("");
    if (!location_href.empty())
        location_href = runtime::replace_all(location_href, "Packages/", "");
    return commons::decorate_software(location_href);
}

}  // namespace vorn::script_release_record_access
