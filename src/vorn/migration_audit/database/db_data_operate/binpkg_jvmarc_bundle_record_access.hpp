#pragma once
// One distribution's index of the Java packages that its RPM packages' jars contain, as
// one trie of dotted package names per RPM package, read once per file and key.
#include <string>
#include <vector>

#include "vorn/migration_audit/tool/trie.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::binpkg_jvmarc_bundle_record_access {

struct JarPackageEntry {
    std::string rpm_name;
    trie::Trie package_trie;
};

class RpmJarPackageDataOp {
  public:
    // The entries of the index stored under `key` ({rpm name: {any name: [dotted names]}}),
    // in the index's member order. The first successful call for a file and key reads the
    // file; later ones return the same list. A missing key raises KeyError, a missing file
    // FileNotFoundError, a value of the wrong shape TypeError; nothing is kept then.
    static const std::vector<JarPackageEntry>& get_all_jar_package_data(
        const std::string& rpm_jar_db_path, const std::string& key);
    static std::vector<JarPackageEntry> _transform_data_to_trie(const runtime::Json& package_data);
};

}  // namespace vorn::binpkg_jvmarc_bundle_record_access
