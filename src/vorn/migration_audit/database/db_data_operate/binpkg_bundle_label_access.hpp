#pragma once
// Which package of one distribution provides a name as a dependency names it (typically a
// shared library's file name), from the distribution's repository primary database.
#include <cstdint>
#include <string>

namespace vorn::binpkg_bundle_label_access {

class RpmPackageNameOp {
  public:
    // The provider's package file name. When nothing provides the name, or only a 32-bit
    // package does, the 64-bit form name + "()(64bit)" is asked once and its answer stands.
    static std::string search_package_name_by_file(const std::string& db_path, std::string name);
    // Of the providers of the name, the one with the most provides rows (the first on a
    // tie); "" when none.
    static std::string _search_software_by_file(const std::string& db_path,
                                                const std::string& name);
    // The package's location without "Packages/"; "" when no package has the key.
    static std::string _search_location_href_by_pkg_key(const std::string& db_path,
                                                        std::int64_t pkg_key);
};

}  // namespace vorn::binpkg_bundle_label_access
