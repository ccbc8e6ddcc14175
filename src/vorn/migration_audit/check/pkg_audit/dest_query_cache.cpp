#include "vorn/migration_audit/check/pkg_audit/dest_query_cache.hpp"

#include <functional>

namespace vorn::pkg_audit {

using table_store_access::SqliteDatabaseOp;

std::size_t DestQueryCache::KeyHash::operator()(const Key& key) const {
    const std::size_t first = std::hash<std::string>{}(key.first);
    return first ^ (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ULL + (first << 6) +
                    (first >> 2));
}

const std::vector<CoreBundles>& DestQueryCache::packages_by_name(const std::string& shortname,
                                                                 const std::string& db_path) {
    Key key{shortname, db_path};
    if (auto it = packages_by_name_.find(key); it != packages_by_name_.end()) return it->second;
    auto rows = SqliteDatabaseOp::search_all_packages_by_name(shortname, db_path);
    return packages_by_name_.emplace(std::move(key), std::move(rows)).first->second;
}

const std::optional<CoreBundles>& DestQueryCache::package_by_key(std::int64_t pkg_key,
                                                                 const std::string& db_path) {
    Key key{std::to_string(pkg_key), db_path};
    if (auto it = package_by_key_.find(key); it != package_by_key_.end()) return it->second;
    auto row = SqliteDatabaseOp::search_software_info_by_pkg_key(pkg_key, db_path);
    return package_by_key_.emplace(std::move(key), std::move(row)).first->second;
}

const std::vector<CoreSupersedes>& DestQueryCache::obsoletes_by_name(const std::string& name,
                                                                     const std::string& db_path) {
    Key key{name, db_path};
    if (auto it = obsoletes_by_name_.find(key); it != obsoletes_by_name_.end()) return it->second;
    auto rows = SqliteDatabaseOp::search_all_by_name_from_obsoletes(name, db_path);
    return obsoletes_by_name_.emplace(std::move(key), std::move(rows)).first->second;
}

std::string DestQueryCache::shortname_by_key(std::int64_t pkg_key, const std::string& db_path) {
    const auto& row = package_by_key(pkg_key, db_path);
    if (!row) return "";
    return row->name().value_or("");
}

}  // namespace vorn::pkg_audit
