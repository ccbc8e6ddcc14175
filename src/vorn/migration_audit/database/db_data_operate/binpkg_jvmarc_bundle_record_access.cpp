/*
 * Reads a JSON index that maps each RPM package to lists of Java package names, and keeps one trie
 * per RPM package. get_all_jar_package_data looks in a process-wide map first. Only on a miss does
 * it read the file through DocAccess and pass the value to _transform_data_to_trie, which checks
 * the value's shape.
 */
#include "vorn/migration_audit/database/db_data_operate/binpkg_jvmarc_bundle_record_access.hpp"

#include <map>
#include <utility>

#include "vorn/migration_audit/database/db_base_operate/doc_access.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::binpkg_jvmarc_bundle_record_access {

namespace {

// Kept for the process, keyed by file and key together so that two files never share an
// entry whatever their names.
std::map<std::pair<std::string, std::string>, std::vector<JarPackageEntry>>& db_value_dict() {
    // A function-local static, so it is built on first use and kept for the rest of the process.
    static std::map<std::pair<std::string, std::string>, std::vector<JarPackageEntry>> cache;
    return cache;
}

void require_type(bool ok, const std::string& what) {
    if (!ok) throw runtime::TypeError(what);
}

}  // namespace

const std::vector<JarPackageEntry>& RpmJarPackageDataOp::get_all_jar_package_data(
    const std::string& rpm_jar_db_path, const std::string& key) {
    auto& cache = db_value_dict();
    const auto cache_key = std::make_pair(rpm_jar_db_path, key);
    // On a hit the stored list is returned and the file is not read again.
    if (const auto it = cache.find(cache_key); it != cache.end()) return it->second;
    auto entries =
        _transform_data_to_trie(doc_access::DocAccess(rpm_jar_db_path).read_value_by_key(key));
    // The reference stays valid because std::map does not move its nodes when later entries are
    // inserted, and nothing here erases entries.
    return cache.emplace(cache_key, std::move(entries)).first->second;
}

std::vector<JarPackageEntry> RpmJarPackageDataOp::_transform_data_to_trie(
    const runtime::Json& package_data) {
    require_type(package_data.is_object(), "the jar package index is not an object");
    std::vector<JarPackageEntry> result;
    for (const auto& [rpm_name, inner] : package_data.items()) {
        require_type(inner.is_object(), "the jar packages of " + rpm_name + " are not an object");
        JarPackageEntry entry{rpm_name, trie::Trie()};
        // The inner member names are ignored, so every list of one RPM package goes into the same
        // trie.
        for (const auto& [unused, names] : inner.items()) {
            require_type(names.is_array(), "the jar packages of " + rpm_name + " are not lists");
            for (const auto& name : names) {
                require_type(name.is_string(),
                             "a Java package name of " + rpm_name + " is not text");
                entry.package_trie.insert(name.get<std::string>());
            }
        }
        result.push_back(std::move(entry));
    }
    return result;
}

}  // namespace vorn::binpkg_jvmarc_bundle_record_access
