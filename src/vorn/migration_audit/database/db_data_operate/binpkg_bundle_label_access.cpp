/*
 * Turns a name into the package file name of the package that provides it, using an RPM primary
 * database. search_package_name_by_file calls _search_software_by_file, which picks the provider
 * key with the most provides rows and passes it to _search_location_href_by_pkg_key to get a
 * location. When the first answer is empty or a .i686.rpm file, the lookup runs once more with the
 * name's 64-bit form.
 */
#include "vorn/migration_audit/database/db_data_operate/binpkg_bundle_label_access.hpp"

#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::binpkg_bundle_label_access {

using table_core_bundles_access::TableCoreBundlesAccess;
using table_core_offers_access::TableCoreOffersAccess;

namespace {

bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string RpmPackageNameOp::search_package_name_by_file(const std::string& db_path,
                                                          std::string name) {
    std::string result = _search_software_by_file(db_path, name);
    // Example: if "libz.so.1" gives "zlib-1.2.i686.rpm", the lookup runs again as
    // "libz.so.1()(64bit)", and that second answer is returned even when it is empty.
    if (result.empty() || ends_with(result, ".i686.rpm")) {
        name += "()(64bit)";
        result = _search_software_by_file(db_path, name);
    }
    return result;
}

std::string RpmPackageNameOp::_search_software_by_file(const std::string& db_path,
                                                       const std::string& name) {
    const TableCoreOffersAccess provides(db_path);
    // Starting at count 0 and key -1 means that when no provider has any rows, key -1 is what gets
    // passed to the location lookup.
    std::int64_t max_provides_num = 0;
    std::int64_t max_provides_pkg_key = -1;
    for (const std::int64_t key :
         runtime::sql::first_column_integers(provides.find_pkgkey_by_name(name))) {
        const std::int64_t number = provides.count_record_num_by_pkgkey(key);
        // The comparison is strict, so when two keys have the same row count the earlier key is
        // kept.
        if (number > max_provides_num) {
            max_provides_pkg_key = key;
            max_provides_num = number;
        }
    }
    return _search_location_href_by_pkg_key(db_path, max_provides_pkg_key);
}

std::string RpmPackageNameOp::_search_location_href_by_pkg_key(const std::string& db_path,
                                                               std::int64_t pkg_key) {
    const std::string ret =
        TableCoreBundlesAccess(db_path).find_location_href_by_pkgkey(pkg_key).value_or("");
    if (ret.empty()) return {};
    // Example: the location "Packages/foo-1.0.x86_64.rpm" becomes "foo-1.0.x86_64.rpm".
    return runtime::replace_all(ret, "Packages/", "");
}

}  // namespace vorn::binpkg_bundle_label_access
