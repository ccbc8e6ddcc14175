/*
 * Stores answers in the three memo maps. Each add uses insert_or_assign, so the latest answer for
 * a key replaces an earlier one. Values are moved in, and lookups read the public maps directly.
 */
#include "vorn/migration_audit/datastruct/harvest_safekeep_record.hpp"

#include <utility>

namespace vorn::harvest_safekeep_record {

void HarvestSafekeepRecord::add_rpm_require_map_pkg_name(const std::string& require,
                                                         std::string pkg_name) {
    rpm_require_pkg_name_map.insert_or_assign(require, std::move(pkg_name));
}

void HarvestSafekeepRecord::add_so_name_map_pkg_name(const std::string& so_name,
                                                     std::string pkg_name) {
    so_name_map_pkg_name.insert_or_assign(so_name, std::move(pkg_name));
}

void HarvestSafekeepRecord::add_elf_map_so_require(const std::string& elf_path,
                                                   std::vector<std::string> needed_libraries) {
    // The list of needed libraries is stored in the order given, duplicates included.
    elf_map_so_require.insert_or_assign(elf_path, std::move(needed_libraries));
}

}  // namespace vorn::harvest_safekeep_record
