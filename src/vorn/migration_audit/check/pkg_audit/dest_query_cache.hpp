#pragma once
// The destination questions that the audit repeats for every installed package, answered
// from memory. The metadata databases do not change during a run, so each database's
// packages, provides, files, obsoletes and supplements are read once and indexed; every answer
// holds the rows, in the order, that the query on the database would give.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vorn/migration_audit/datastruct/table_store_access.hpp"

namespace vorn::pkg_audit {

using table_store_access::CoreBundles;
using table_store_access::CoreExtras;
using table_store_access::CoreOffers;
using table_store_access::CoreSupersedes;

class DestQueryCache {
  public:
    DestQueryCache();
    ~DestQueryCache();
    DestQueryCache(DestQueryCache&&) noexcept;
    DestQueryCache& operator=(DestQueryCache&&) noexcept;

    const std::vector<CoreBundles>& packages_by_name(const std::string& shortname,
                                                     const std::string& db_path);
    // The package row with the key; null when no package has it.
    const CoreBundles* package_by_key(std::int64_t pkg_key, const std::string& db_path);
    const std::vector<CoreSupersedes>& obsoletes_by_name(const std::string& name,
                                                         const std::string& db_path);
    // Every supplements row of the database, flags as operator text.
    const std::vector<CoreExtras>& all_supplements(const std::string& db_path);
    // The package's name; "" when no package has the key.
    std::string shortname_by_key(std::int64_t pkg_key, const std::string& db_path);
    // What SqliteDatabaseOp::search_all_provide_by_provide_name and
    // search_all_provide_by_file_name give.
    const std::vector<CoreOffers>& provides_by_provide_name(const std::string& require_name,
                                                            const std::string& db_path);
    std::vector<CoreOffers> provides_by_file_name(const std::string& require_name,
                                                  const std::string& db_path);
    // What SqliteDatabaseOp::collect_provides_by_key gives: the package's provides rows in
    // stored order.
    const std::vector<const CoreOffers*>& provides_of_package(std::int64_t pkg_key,
                                                              const std::string& db_path);
    // The filelists database in the folder of a primary database; "" when there is none.
    const std::string& filelists_beside(const std::string& primary_db_path);
    // How a refusal to read the database names where it comes from (its repository);
    // a database not named so is named by its path.
    void name_source(const std::string& db_path, std::string source);

  private:
    struct DatabaseIndex;
    DatabaseIndex& index(const std::string& db_path);

    std::unordered_map<std::string, std::unique_ptr<DatabaseIndex>> indexes_;
    std::unordered_map<std::string, std::string> filelists_by_primary_;
    std::unordered_map<std::string, std::string> sources_;
};

}  // namespace vorn::pkg_audit
