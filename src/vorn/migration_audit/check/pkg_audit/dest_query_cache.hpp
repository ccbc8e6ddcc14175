#pragma once
// The destination queries that the audit repeats for every installed package, answered
// from memory after the first time. The metadata databases do not change during a run,
// so a remembered answer is the answer the database would give again, rows and order
// included.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/migration_audit/datastruct/table_store_access.hpp"

namespace vorn::pkg_audit {

using table_store_access::CoreBundles;
using table_store_access::CoreSupersedes;

class DestQueryCache {
  public:
    const std::vector<CoreBundles>& packages_by_name(const std::string& shortname,
                                                     const std::string& db_path);
    const std::optional<CoreBundles>& package_by_key(std::int64_t pkg_key,
                                                     const std::string& db_path);
    const std::vector<CoreSupersedes>& obsoletes_by_name(const std::string& name,
                                                         const std::string& db_path);
    // The package's name; "" when no package has the key.
    std::string shortname_by_key(std::int64_t pkg_key, const std::string& db_path);

  private:
    using Key = std::pair<std::string, std::string>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, std::vector<CoreBundles>, KeyHash> packages_by_name_;
    std::unordered_map<Key, std::optional<CoreBundles>, KeyHash> package_by_key_;
    std::unordered_map<Key, std::vector<CoreSupersedes>, KeyHash> obsoletes_by_name_;
};

}  // namespace vorn::pkg_audit
