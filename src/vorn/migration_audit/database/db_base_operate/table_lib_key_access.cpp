/*
 * Finds the rows of a library name, then picks the first one whose package is not an i686 build.
 */
#include "vorn/migration_audit/database/db_base_operate/table_lib_key_access.hpp"

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

namespace vorn::table_lib_key_access {

using origin_lib_key::SoId;
using table_store_link::TableStoreLink;
namespace sql = runtime::sql;

namespace {
const std::string kI686Suffix = ".i686.rpm";

// The size check comes first so compare never starts before the name's beginning; the match is
// case-sensitive.
bool ends_with_i686(const std::string& pkg_name) {
    return pkg_name.size() >= kI686Suffix.size() &&
           pkg_name.compare(pkg_name.size() - kI686Suffix.size(), kI686Suffix.size(),
                            kI686Suffix) == 0;
}
}  // namespace

LibraryPair TableLibKeyAccess::_remove_i686_package(const std::vector<sql::Row>& so_info) {
    for (const auto& row : so_info) {
        // A row without a package name is kept: the library is known, its package is not.
        const std::string pkg_name = sql::as_text(row.at(1)).value_or("");
        if (ends_with_i686(pkg_name)) continue;
        // A null real_so_id becomes -1, the same as "not found", even though the row exists.
        return {sql::as_integer(row.at(0)).value_or(-1), pkg_name};
    }
    // When every row is an i686 package, the result is the same as when no library is listed.
    return {-1, ""};
}

LibraryPair TableLibKeyAccess::find_real_so_id_and_pkg_name_by_so_name(
    const std::string& so_name) const {
    TableStoreLink link(db_path);
    const auto rows =
        link.enter().all(SoId::query().only({"real_so_id", "pkg_name"}).equal("so_name", so_name));
    // _remove_i686_package would give the same pair for no rows; this returns it directly.
    if (rows.empty()) return {-1, ""};
    return _remove_i686_package(rows);
}

}  // namespace vorn::table_lib_key_access
