// Destination candidate rows: version triples of metadata rows, rows that the upgrade
// cannot use, short names of package files and the row of one package file.
#include <regex>

#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::CoreBundles;
namespace sql = runtime::sql;

// Reads the row's epoch, version and release; a row with all three, or any row when no database
// path is given, comes back as read. Otherwise each empty field, with its written form, is taken
// from the package whose pkgKey the row holds: no epoch, version 1.2 and release 3 under a package
// of epoch 0 yields epoch 0, version 1.2, release 3.
VersionMap PkgAudit::_parse_db_result(const root_store_schema::SqliteBase& item,
                                      const std::string& primary_db_path) {
    VersionMap result =
        _package_version(sql::as_text(item.get("epoch")), sql::as_text(item.get("version")),
                         sql::as_text(item.get("release")));
    const bool incomplete =
        result.epoch.empty() || result.version.empty() || result.release.empty();
    if (primary_db_path.empty() || !incomplete) return result;
    // An unversioned entry takes the version of the package that carries it.
    const auto key = sql::as_integer(item.get("pkgKey"));
    const CoreBundles* package = key ? dest_queries.package_by_key(*key, primary_db_path) : nullptr;
    // A row with no pkgKey, or a key with no package in that database, raises KeyError instead of
    // returning a partial version.
    if (!package)
        throw runtime::KeyError("no package row for the key of a " + item.table().name +
                                " row in " + primary_db_path);
    const VersionMap own =
        _package_version(package->epoch(), package->version(), package->release());
    if (result.epoch.empty()) {
        result.epoch = own.epoch;
        result.written.epoch = own.written.epoch;
    }
    if (result.version.empty()) {
        result.version = own.version;
        result.written.version = own.written.version;
    }
    if (result.release.empty()) {
        result.release = own.release;
        result.written.release = own.written.release;
    }
    return result;
}

VersionMap PkgAudit::_package_version(const std::optional<std::string>& epoch,
                                      const std::optional<std::string>& version,
                                      const std::optional<std::string>& release) {
    VersionMap result = runtime::VersionMap::from_fields(epoch, version, release);
    // The epoch stays one part, whatever it holds.
    result.epoch = _split_epoch(epoch);
    return result;
}

// Invalid means a source package (location ending .src.rpm, a missing location counting as empty)
// or an arch that is absent or not in the audit's arch list; the length test keeps compare from
// starting before the text.
bool PkgAudit::_check_package_invalid(const CoreBundles& pkg_info) const {
    const std::string location = pkg_info.location_href().value_or("");
    const std::string source_suffix = ".src.rpm";
    if (location.size() >= source_suffix.size() &&
        location.compare(location.size() - source_suffix.size(), source_suffix.size(),
                         source_suffix) == 0)
        return true;
    const auto package_arch = pkg_info.arch();
    return !package_arch || std::find(arch.begin(), arch.end(), *package_arch) == arch.end();
}

std::string PkgAudit::_get_package_short_name(const std::string& pkg_name) {
    // The greedy group keeps everything before the second-to-last dash:
    // python3-libs-3.9.16-1.el9.x86_64.rpm gives python3-libs, while a name with fewer than two
    // dashes, such as foo-1, comes back unchanged.
    static const std::regex name_version_release("^(.+)-.+-.+");
    std::smatch match;
    if (std::regex_search(pkg_name, match, name_version_release,
                          std::regex_constants::match_continuous))
        return match[1].str();
    return pkg_name;
}

// Collects the rows of the short name from every primary.sqlite found, one group per database that
// has any, and returns the first valid candidate in _sort_package_info's order whose file name
// equals the whole given name; an empty match when none does, and key 0 when the row has no
// pkgKey.
FileMatch PkgAudit::_search_pkg_info_by_pkg_name(const std::string& ori_pkg_name) {
    const auto& db_paths = dest_data.find_file_by_suffix("primary.sqlite");
    const std::string short_name = _get_package_short_name(ori_pkg_name);
    RowGroups<CoreBundles> groups;
    for (const auto& path : db_paths) {
        const auto& rows = dest_queries.packages_by_name(short_name, path);
        if (!rows.empty()) groups.emplace_back(rows, path);
    }
    for (const auto& candidate : _sort_package_info(groups)) {
        if (_check_package_invalid(candidate.row)) continue;
        const std::string file_name = runtime::basename(candidate.row.location_href().value_or(""));
        if (file_name == ori_pkg_name)
            return {file_name, candidate.row.pkgKey().value_or(0), candidate.db_path};
    }
    return {};
}

}  // namespace vorn::pkg_audit
