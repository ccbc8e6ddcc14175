#include "vorn/migration_audit/check/pkg_audit/dest_query_cache.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::SqliteDatabaseOp;

struct DestQueryCache::DatabaseIndex {
    template <class Row>
    using ByName = std::unordered_map<std::string, std::vector<Row>>;

    std::unordered_map<std::int64_t, std::optional<CoreBundles>> package_by_key;
    ByName<CoreBundles> packages_by_name;
    ByName<CoreOffers> provides_by_name;
    std::unordered_map<std::int64_t, std::vector<CoreOffers>> provides_by_key;
    // Package keys of the primary files table's rows, by path, in stored order.
    std::unordered_map<std::string, std::vector<std::int64_t>> file_keys_by_name;
    ByName<CoreSupersedes> obsoletes_by_name;
    std::vector<CoreExtras> supplements;

    explicit DatabaseIndex(const std::string& db_path);
};

namespace {

template <class Row>
void group_by_name(std::vector<Row> rows,
                   std::unordered_map<std::string, std::vector<Row>>& groups) {
    for (auto& row : rows) {
        // A null name never equals a queried name.
        if (const auto name = row.name()) groups[*name].push_back(std::move(row));
    }
}

template <class Value>
const Value& found_or_empty(const std::unordered_map<std::string, Value>& map,
                            const std::string& key) {
    static const Value empty{};
    const auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

// The names a provide or file lookup tries in turn: the stripped name, its last path
// component, and the name under /usr.
std::vector<std::string> lookup_names(const std::string& require_name) {
    const std::string name = runtime::strip(require_name);
    if (name.empty()) return {};
    const auto slash = name.rfind('/');
    return {name, slash == std::string::npos ? name : name.substr(slash + 1),
            runtime::path_join("/", "usr", name)};
}

}  // namespace

DestQueryCache::DatabaseIndex::DatabaseIndex(const std::string& db_path) {
    for (auto& row : SqliteDatabaseOp::collect_all_packages(db_path)) {
        const std::int64_t key = row.pkgKey().value_or(0);
        package_by_key.try_emplace(key, row);
        if (const auto name = row.name()) packages_by_name[*name].push_back(std::move(row));
    }
    for (auto& row : SqliteDatabaseOp::collect_all_provides(db_path)) {
        if (const auto key = row.pkgKey()) provides_by_key[*key].push_back(row);
        if (const auto name = row.name()) provides_by_name[*name].push_back(std::move(row));
    }
    for (const auto& row : SqliteDatabaseOp::collect_all_core_paths(db_path)) {
        const auto name = row.name();
        const auto key = row.pkgKey();
        if (name && key) file_keys_by_name[*name].push_back(*key);
    }
    group_by_name(SqliteDatabaseOp::collect_all_obsoletes(db_path), obsoletes_by_name);
    supplements = SqliteDatabaseOp::collect_all_supplements(db_path);
}

DestQueryCache::DestQueryCache() = default;
DestQueryCache::~DestQueryCache() = default;
DestQueryCache::DestQueryCache(DestQueryCache&&) noexcept = default;
DestQueryCache& DestQueryCache::operator=(DestQueryCache&&) noexcept = default;

DestQueryCache::DatabaseIndex& DestQueryCache::index(const std::string& db_path) {
    auto& slot = indexes_[db_path];
    if (!slot) slot = std::make_unique<DatabaseIndex>(db_path);
    return *slot;
}

const std::vector<CoreBundles>& DestQueryCache::packages_by_name(const std::string& shortname,
                                                                 const std::string& db_path) {
    return found_or_empty(index(db_path).packages_by_name, shortname);
}

const std::optional<CoreBundles>& DestQueryCache::package_by_key(std::int64_t pkg_key,
                                                                 const std::string& db_path) {
    static const std::optional<CoreBundles> none;
    const auto& by_key = index(db_path).package_by_key;
    const auto it = by_key.find(pkg_key);
    return it == by_key.end() ? none : it->second;
}

const std::vector<CoreSupersedes>& DestQueryCache::obsoletes_by_name(const std::string& name,
                                                                     const std::string& db_path) {
    return found_or_empty(index(db_path).obsoletes_by_name, name);
}

const std::vector<CoreExtras>& DestQueryCache::all_supplements(const std::string& db_path) {
    return index(db_path).supplements;
}

std::string DestQueryCache::shortname_by_key(std::int64_t pkg_key, const std::string& db_path) {
    const auto& row = package_by_key(pkg_key, db_path);
    if (!row) return "";
    return row->name().value_or("");
}

std::vector<CoreOffers> DestQueryCache::provides_by_provide_name(const std::string& require_name,
                                                                 const std::string& db_path) {
    const DatabaseIndex& database = index(db_path);
    for (const auto& name : lookup_names(require_name)) {
        const auto& rows = found_or_empty(database.provides_by_name, name);
        if (!rows.empty()) return rows;
    }
    return {};
}

std::vector<CoreOffers> DestQueryCache::provides_by_file_name(const std::string& require_name,
                                                              const std::string& db_path) {
    const DatabaseIndex& database = index(db_path);
    std::vector<CoreOffers> provides;
    for (const auto& name : lookup_names(require_name)) {
        const auto it = database.file_keys_by_name.find(name);
        if (it == database.file_keys_by_name.end()) continue;
        for (const std::int64_t key : it->second) {
            const auto found = database.provides_by_key.find(key);
            if (found != database.provides_by_key.end())
                provides.insert(provides.end(), found->second.begin(), found->second.end());
        }
        break;
    }
    return provides;
}

}  // namespace vorn::pkg_audit
