#include "vorn/migration_audit/check/pkg_audit/dest_query_cache.hpp"

#include "vorn/migration_audit/datastruct/target_record_access.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::SqliteDatabaseOp;

// Each table is read at the first question that needs it: a run that never asks about
// supplements or obsoletes never reads them.
struct DestQueryCache::DatabaseIndex {
    template <class Row>
    using ByName = std::unordered_map<std::string, std::vector<Row>>;

    DatabaseIndex(std::string path, std::string source)
        : db_path(std::move(path)), source(std::move(source)) {}

    const DatabaseIndex& with_packages();
    const DatabaseIndex& with_provides();
    const DatabaseIndex& with_obsoletes();
    const DatabaseIndex& with_supplements();

    std::string db_path;
    std::string source;
    bool packages_loaded = false, provides_loaded = false, obsoletes_loaded = false,
         supplements_loaded = false;
    // Each package row is held once, in its name's group (or among the nameless ones);
    // the key index points into those groups.
    ByName<CoreBundles> packages_by_name;
    std::vector<CoreBundles> nameless_packages;
    std::unordered_map<std::int64_t, const CoreBundles*> package_by_key;
    // Each provides row is held once, in its name's group (or among the nameless ones);
    // the key index points into those groups, each package's rows in stored order.
    ByName<CoreOffers> provides_by_name;
    std::vector<CoreOffers> nameless_provides;
    std::unordered_map<std::int64_t, std::vector<const CoreOffers*>> provides_by_key;
    // Package keys of the primary files table's rows, by path, in stored order.
    std::unordered_map<std::string, std::vector<std::int64_t>> file_keys_by_name;
    ByName<CoreSupersedes> obsoletes_by_name;
    std::vector<CoreExtras> supplements;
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

// Where a row went while the groups by name were filled: its address is known only once
// every group is complete.
template <class Row>
struct Placed {
    std::int64_t key;
    std::vector<Row>* group;
    std::size_t at;
};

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

const DestQueryCache::DatabaseIndex& DestQueryCache::DatabaseIndex::with_packages() {
    if (packages_loaded) return *this;
    std::vector<Placed<CoreBundles>> placed;
    for (auto& row : SqliteDatabaseOp::collect_all_packages(db_path, source)) {
        const std::int64_t key = row.pkgKey().value_or(0);
        const auto name = row.name();
        auto& group = name ? packages_by_name[*name] : nameless_packages;
        group.push_back(std::move(row));
        placed.push_back({key, &group, group.size() - 1});
    }
    // The groups are complete, so the addresses of their rows hold from here on; the
    // first row of a key in stored order answers for it.
    for (const auto& [key, group, at] : placed) package_by_key.try_emplace(key, &(*group)[at]);
    packages_loaded = true;
    return *this;
}

const DestQueryCache::DatabaseIndex& DestQueryCache::DatabaseIndex::with_provides() {
    if (provides_loaded) return *this;
    // Both tables are read before either index is filled, so a failed read leaves none.
    auto rows = SqliteDatabaseOp::collect_all_provides(db_path, source);
    const auto paths = SqliteDatabaseOp::collect_all_core_paths(db_path, source);
    std::vector<Placed<CoreOffers>> placed;
    placed.reserve(rows.size());
    for (auto& row : rows) {
        const auto key = row.pkgKey();
        const auto name = row.name();
        auto& group = name ? provides_by_name[*name] : nameless_provides;
        group.push_back(std::move(row));
        if (key) placed.push_back({*key, &group, group.size() - 1});
    }
    for (const auto& [key, group, at] : placed) provides_by_key[key].push_back(&(*group)[at]);
    for (const auto& row : paths) {
        const auto name = row.name();
        const auto key = row.pkgKey();
        if (name && key) file_keys_by_name[*name].push_back(*key);
    }
    provides_loaded = true;
    return *this;
}

const DestQueryCache::DatabaseIndex& DestQueryCache::DatabaseIndex::with_obsoletes() {
    if (obsoletes_loaded) return *this;
    group_by_name(SqliteDatabaseOp::collect_all_obsoletes(db_path, source), obsoletes_by_name);
    obsoletes_loaded = true;
    return *this;
}

const DestQueryCache::DatabaseIndex& DestQueryCache::DatabaseIndex::with_supplements() {
    if (supplements_loaded) return *this;
    supplements = SqliteDatabaseOp::collect_all_supplements(db_path, source);
    supplements_loaded = true;
    return *this;
}

DestQueryCache::DestQueryCache() = default;
DestQueryCache::~DestQueryCache() = default;
DestQueryCache::DestQueryCache(DestQueryCache&&) noexcept = default;
DestQueryCache& DestQueryCache::operator=(DestQueryCache&&) noexcept = default;

DestQueryCache::DatabaseIndex& DestQueryCache::index(const std::string& db_path) {
    auto& slot = indexes_[db_path];
    if (!slot) {
        const auto named = sources_.find(db_path);
        slot =
            std::make_unique<DatabaseIndex>(db_path, named == sources_.end() ? "" : named->second);
    }
    return *slot;
}

void DestQueryCache::name_source(const std::string& db_path, std::string source) {
    sources_.insert_or_assign(db_path, std::move(source));
}

const std::vector<CoreBundles>& DestQueryCache::packages_by_name(const std::string& shortname,
                                                                 const std::string& db_path) {
    return found_or_empty(index(db_path).with_packages().packages_by_name, shortname);
}

const CoreBundles* DestQueryCache::package_by_key(std::int64_t pkg_key,
                                                  const std::string& db_path) {
    const auto& by_key = index(db_path).with_packages().package_by_key;
    const auto it = by_key.find(pkg_key);
    return it == by_key.end() ? nullptr : it->second;
}

const std::vector<CoreSupersedes>& DestQueryCache::obsoletes_by_name(const std::string& name,
                                                                     const std::string& db_path) {
    return found_or_empty(index(db_path).with_obsoletes().obsoletes_by_name, name);
}

const std::vector<CoreExtras>& DestQueryCache::all_supplements(const std::string& db_path) {
    return index(db_path).with_supplements().supplements;
}

std::string DestQueryCache::shortname_by_key(std::int64_t pkg_key, const std::string& db_path) {
    const CoreBundles* row = package_by_key(pkg_key, db_path);
    if (!row) return "";
    return row->name().value_or("");
}

const std::vector<CoreOffers>& DestQueryCache::provides_by_provide_name(
    const std::string& require_name, const std::string& db_path) {
    static const std::vector<CoreOffers> none;
    const DatabaseIndex& database = index(db_path).with_provides();
    for (const auto& name : lookup_names(require_name)) {
        const auto& rows = found_or_empty(database.provides_by_name, name);
        if (!rows.empty()) return rows;
    }
    return none;
}

std::vector<CoreOffers> DestQueryCache::provides_by_file_name(const std::string& require_name,
                                                              const std::string& db_path) {
    const DatabaseIndex& database = index(db_path).with_provides();
    std::vector<CoreOffers> provides;
    for (const auto& name : lookup_names(require_name)) {
        const auto it = database.file_keys_by_name.find(name);
        if (it == database.file_keys_by_name.end()) continue;
        for (const std::int64_t key : it->second) {
            const auto found = database.provides_by_key.find(key);
            if (found == database.provides_by_key.end()) continue;
            for (const CoreOffers* row : found->second) provides.push_back(*row);
        }
        break;
    }
    return provides;
}

const std::vector<const CoreOffers*>& DestQueryCache::provides_of_package(
    std::int64_t pkg_key, const std::string& db_path) {
    static const std::vector<const CoreOffers*> none;
    const auto& by_key = index(db_path).with_provides().provides_by_key;
    const auto found = by_key.find(pkg_key);
    return found == by_key.end() ? none : found->second;
}

const std::string& DestQueryCache::filelists_beside(const std::string& primary_db_path) {
    auto found = filelists_by_primary_.find(primary_db_path);
    if (found == filelists_by_primary_.end()) {
        found =
            filelists_by_primary_
                .emplace(primary_db_path,
                         target_record_access::DestDatabaseOperate::find_file_by_suffix_and_path(
                             "filelists.sqlite", primary_db_path))
                .first;
    }
    return found->second;
}

}  // namespace vorn::pkg_audit
