// What the destination rpm package needs in order to be installed: the package and every
// destination package its requires pull in, directly or through those pulled in before.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

namespace {

// Puts the audit's file index back however the resolution ends.
class SwappedFiles {
  public:
    SwappedFiles(Trie& files, Trie replacement) : files_(files), saved_(std::move(files)) {
        files_ = std::move(replacement);
    }
    ~SwappedFiles() { files_ = std::move(saved_); }
    SwappedFiles(const SwappedFiles&) = delete;
    SwappedFiles& operator=(const SwappedFiles&) = delete;

  private:
    Trie& files_;
    Trie saved_;
};

}  // namespace

void PkgAudit::_find_requires_for_item(const table_store_access::CoreBundles& data,
                                       const std::string& db_path) {
    ProvidesIndex all_provides;
    const std::string pkg_name = runtime::basename(data.location_href().value_or(""));
    DestPackageRecord record =
        _collect_package_data_from_database(pkg_name, data.pkgKey().value_or(0), db_path);
    _update_provides(all_provides, record);
    // File requires are judged against this package's own files only, not against what
    // is installed or planned.
    Trie own_files;
    own_files.add(record.files);
    own_files.add(record.core_paths);
    const SwappedFiles swapped(files, std::move(own_files));

    DestPackageMap requires_set;
    requires_set.insert_or_assign(pkg_name, std::move(record));
    // A require that nothing meets stops the resolution; what was found until then is
    // the list.
    _check_and_resolve_package_require(requires_set, all_provides);
    std::vector<std::string> names;
    for (const auto& [name, pulled_in] : requires_set) names.push_back(name);
    rpm_deps = std::move(names);
}

}  // namespace vorn::pkg_audit
