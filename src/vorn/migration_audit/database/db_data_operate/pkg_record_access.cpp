/*
 * Resolves which package of one distribution and architecture provides a require name or owns a
 * path, reading the primary database that utils::get_db_path names. The two name lookups gather
 * candidate package keys from the files or the provides table. most_providing then picks one key,
 * and package_file_name turns it into a file name. The data lookup skips that choice and resolves
 * each provides row to its own package file name.
 */
#include "vorn/migration_audit/database/db_data_operate/pkg_record_access.hpp"

#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_paths_access.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_record_access {

using table_core_bundles_access::TableCoreBundlesAccess;
using table_core_offers_access::TableCoreOffersAccess;
using table_core_paths_access::TableCorePathsAccess;
namespace sql = runtime::sql;

namespace {

// An absent field becomes a default Json, which to_json stores as null.
runtime::Json optional_text(const std::optional<std::string>& text) {
    return text ? runtime::Json(*text) : runtime::Json();
}

std::string package_file_name(const TableCoreBundlesAccess& packages,
                              std::optional<std::int64_t> pkg_key) {
    // No candidate at all asks for a key that no package carries.
    const std::string location =
        packages.find_location_href_by_pkgkey(pkg_key.value_or(-1)).value_or("");
    // A key without a location row yields "" directly rather than passing empty text through
    // replace_all.
    if (location.empty()) return {};
    // Every "Packages/" occurrence is removed, e.g. "Packages/foo-1.2-3.x86_64.rpm" becomes
    // "foo-1.2-3.x86_64.rpm".
    return runtime::replace_all(location, "Packages/", "");
}

// Of the candidate keys, the one with the most provides rows; the first reaches a tie.
std::optional<std::int64_t> most_providing(const TableCoreOffersAccess& provides,
                                           const std::vector<sql::Row>& key_rows) {
    // Starting at 0 with a strict comparison means a key with zero provides rows is never chosen;
    // if all candidates have zero rows, the result is empty and the caller gets "". Counts 3, 5, 5
    // choose the second key, because 5 < 5 is false for the third.
    std::int64_t max_provides_count = 0;
    std::optional<std::int64_t> final_pkg_key;
    for (const std::int64_t key : sql::first_column_integers(key_rows)) {
        const std::int64_t provides_count = provides.count_record_num_by_pkgkey(key);
        if (max_provides_count < provides_count) {
            final_pkg_key = key;
            max_provides_count = provides_count;
        }
    }
    return final_pkg_key;
}

}  // namespace

runtime::Json CandidateRecord::to_json() const {
    runtime::Json json = runtime::Json::object();
    json["software_name"] = software_name;
    json["epoch"] = optional_text(epoch);
    json["version"] = optional_text(version);
    json["release"] = optional_text(release);
    return json;
}

std::string PkgRecordAccess::get_software_name_from_files(const std::string& require_name,
                                                          const std::string& os_name,
                                                          const std::string& arch) {
    const std::string db_path = utils::get_db_path(os_name, arch, "primary");
    const TableCorePathsAccess files(db_path);
    const TableCoreOffersAccess provides(db_path);
    const TableCoreBundlesAccess packages(db_path);
    // Candidates are the packages holding a file row named require_name; a holder with no provides
    // rows cannot win, so such a path also yields "".
    return package_file_name(packages,
                             most_providing(provides, files.find_pkgkey_by_name(require_name)));
}

std::string PkgRecordAccess::get_software_name_from_provides(const std::string& require_name,
                                                             const std::string& os_name,
                                                             const std::string& arch) {
    const std::string db_path = utils::get_db_path(os_name, arch, "primary");
    const TableCoreOffersAccess provides(db_path);
    const TableCoreBundlesAccess packages(db_path);
    return package_file_name(packages,
                             most_providing(provides, provides.find_pkgkey_by_name(require_name)));
}

std::pair<bool, std::vector<CandidateRecord>> PkgRecordAccess::get_software_data_from_provides(
    const std::string& require_name, const std::string& os_name, const std::string& arch) {
    const std::string db_path = utils::get_db_path(os_name, arch, "primary");
    const auto rows = TableCoreOffersAccess(db_path).find_all_by_name(require_name);
    std::vector<CandidateRecord> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        // Each row's package key is resolved on its own; a row with no key is looked up as -1 and
        // gets "".
        const TableCoreBundlesAccess packages(db_path);
        entries.push_back(
            {package_file_name(packages, row.pkgKey()), row.epoch(), row.version(), row.release()});
    }
    // Found counts provides rows, so it is true even when every candidate's software_name is "".
    return {!rows.empty(), std::move(entries)};
}

}  // namespace vorn::pkg_record_access
