/*
 * Queries over repository-metadata SQLite databases. Each method opens a TableStoreLink on
 * db_path, enters a session, runs a Select built from a row class's query(), and turns the rows
 * into row objects with from_rows or from_values. Lookups that would otherwise scan a whole table
 * on every call use indexes memoised on the session's engine under a fixed name; these cover
 * package keys and sizes by file name, obsoletes by name, and all supplements. The first call
 * builds an index, and later calls that reach the same engine reuse it. Stored flag words become
 * operator text through flags_map.
 */
#include "vorn/migration_audit/datastruct/table_store_access.hpp"

#include <algorithm>
#include <unordered_map>

#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/database/db_model/command.hpp"
#include "vorn/migration_audit/datastruct/table_store_access/reading_room.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::table_store_access {

namespace sql = runtime::sql;
using db_model::command::Command;
using table_store_link::TableStoreLink;

namespace {

// The text after the last "/": the whole text without one, "" when it ends with "/".
std::string file_name_part(const std::string& path) {
    // For example, "Packages/f/foo.rpm" gives "foo.rpm", "foo.rpm" stays the same, and "dir/"
    // gives "".
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <class Row>
std::vector<Row> with_operator_text(std::vector<Row> rows) {
    // The flags column is overwritten in place. "GE" becomes ">=", while an unknown word or null
    // becomes "".
    for (auto& row : rows) row.set("flags", SqliteDatabaseOp::operator_text(row.get("flags")));
    return rows;
}

// Indexes built once per database for questions that would scan a whole table per call.
using KeyByFileName = std::unordered_map<std::string, std::int64_t>;
using SizesByFileName = std::unordered_map<std::string, std::vector<sql::Value>>;
using RowsByName = std::unordered_map<std::string, std::vector<sql::Row>>;

// The key of the first package in stored order for each file name part of a location.
// Only the two columns are read: the row itself is fetched by its key when asked for.
const KeyByFileName& keys_by_file_name(table_store_link::Session& session) {
    // emplace never overwrites, so when two packages share a file name part the first key read is
    // kept. Rows with a null key or location are left out of the index.
    return *session.engine().memo<KeyByFileName>("package keys by file name", [&] {
        // The answer is a package row, so a table that cannot give one fails here for
        // every name, found or not.
        session.first(SqliteDatabaseOp::package_query());
        const auto columns = CoreBundles::query().only({"pkgKey", "location_href"});
        require_room_to_read(session, columns, "");
        KeyByFileName index;
        for (const auto& row : session.all(columns)) {
            const auto key = sql::as_integer(row[0]);
            const auto href = sql::as_text(row[1]);
            if (key && href) index.emplace(file_name_part(*href), *key);
        }
        return index;
    });
}

// Repositories lay their packages out flat or below "Packages/<letter>/": a downloaded
// file is known by its name alone, wherever the repository keeps it.
const SizesByFileName& sizes_by_file_name(table_store_link::Session& session) {
    // Every size is kept for each file name part, nulls included, so that
    // find_pkg_size_by_location_href can see duplicates. Rows with a null location are skipped.
    return *session.engine().memo<SizesByFileName>("package sizes by file name", [&] {
        const auto columns = CoreBundles::query().only({"location_href", "size_package"});
        require_room_to_read(session, columns, "");
        SizesByFileName index;
        for (const auto& row : session.all(columns)) {
            if (const auto href = sql::as_text(row[0]))
                index[file_name_part(*href)].push_back(row[1]);
        }
        return index;
    });
}

// Whole rows of a table grouped by name, each group in stored order with one row per
// identity: what an equality query on the name delivers.
template <class Row>
const RowsByName& rows_by_name(table_store_link::Session& session, const std::string& key) {
    // The memo name comes from the caller, so each row class needs its own key or two tables would
    // share one index. Rows with a null name are dropped, and the other rows are moved into the
    // index.
    return *session.engine().memo<RowsByName>(key, [&] {
        RowsByName index;
        for (auto& row : session.all(Row::query())) {
            const auto name = sql::as_text(row.at(Row::declaration().index_of("name")));
            if (name) index[*name].push_back(std::move(row));
        }
        return index;
    });
}

// A package row's values keyed by column name in declaration order, pkgKey apart, for the
// columns `wanted` takes. A row may hold megabytes of text: each value is moved into its
// place once, never copied again.
template <class Wanted>
runtime::Json columns_by_name(sql::Row row, Wanted wanted) {
    // Both bounds stop the loop, so a row shorter than the declaration yields only its leading
    // columns. Text is moved into the Json, and other values go through sql::to_json.
    const auto& declared = CoreBundles::declaration().columns;
    runtime::Json columns = runtime::Json::object();
    auto& members = columns.get_ref<runtime::Json::object_t&>();
    members.reserve(declared.size());
    for (std::size_t i = 0; i < declared.size() && i < row.size(); ++i) {
        const std::string& name = declared[i].name;
        if (name == "pkgKey" || !wanted(name)) continue;
        auto* text = std::get_if<std::string>(&row[i]);
        members.emplace_back(name, text ? runtime::Json(std::move(*text)) : sql::to_json(row[i]));
    }
    return columns;
}

}  // namespace

const std::map<std::string, std::string> SqliteDatabaseOp::flags_map = {
    {"EQ", "="}, {"GE", ">="}, {"GT", ">"}, {"LT", "<"}, {"LE", "<="}, {"NE", "!="},
};

// The key column is read so the key can be used to fetch more from other tables. Columns not
// listed here are not fetched.
sql::Select SqliteDatabaseOp::package_query() {
    return CoreBundles::query().reading({"pkgKey", "name", "arch", "version", "epoch", "release",
                                         "size_package", "size_installed", "size_archive",
                                         "location_href"});
}

// A null, an integer or an unknown word gives "", so callers cannot tell these cases from each
// other.
std::string SqliteDatabaseOp::operator_text(const sql::Value& flags) {
    const auto* word = std::get_if<std::string>(&flags);
    if (!word) return "";
    const auto it = flags_map.find(*word);
    return it == flags_map.end() ? "" : it->second;
}

// Only command_id is fetched, which is enough to show that a row exists. "foo" matches only the
// stored text "foo.rpm".
bool SqliteDatabaseOp::search_package_by_name_from_command_table(const std::string& pkg_name,
                                                                 const std::string& db_path) {
    TableStoreLink link(db_path);
    return link.enter()
        .first(Command::query().only({"command_id"}).equal("pkg_name", pkg_name + ".rpm"))
        .has_value();
}

// Only an exact file name part matches, found through the memoised index. The full package row is
// then fetched by its key, and none is returned if that fetch comes back empty.
std::optional<CoreBundles> SqliteDatabaseOp::search_package_by_pkg_name(
    const std::string& pkg_name, const std::string& db_path) {
    TableStoreLink link(db_path);
    auto& session = link.enter();
    // Every package whose file name part equals pkg_name also matches LIKE "%pkg_name%",
    // so the first such package in stored order is the answer of that scan.
    const auto& index = keys_by_file_name(session);
    const auto found = index.find(pkg_name);
    if (found == index.end()) return std::nullopt;
    auto row = session.first(package_query().equal("pkgKey", found->second));
    if (!row) return std::nullopt;
    return CoreBundles::from_values(std::move(*row));
}

std::optional<CoreBundles> SqliteDatabaseOp::search_software_info_by_pkg_key(
    std::int64_t pkg_key, const std::string& db_path) {
    TableStoreLink link(db_path);
    auto row = link.enter().first(package_query().equal("pkgKey", pkg_key));
    if (!row) return std::nullopt;
    return CoreBundles::from_values(std::move(*row));
}

// A null location gives "" just as a missing package does.
std::string SqliteDatabaseOp::search_software_name_by_pkg_key(std::int64_t pkg_key,
                                                              const std::string& db_path) {
    TableStoreLink link(db_path);
    const auto row =
        link.enter().first(CoreBundles::query().only({"location_href"}).equal("pkgKey", pkg_key));
    if (!row) return "";
    return file_name_part(sql::as_text(row->front()).value_or(""));
}

std::string SqliteDatabaseOp::search_software_shortname_by_pkg_key(std::int64_t pkg_key,
                                                                   const std::string& db_path) {
    TableStoreLink link(db_path);
    const auto row =
        link.enter().first(CoreBundles::query().only({"name"}).equal("pkgKey", pkg_key));
    if (!row) return "";
    return sql::as_text(row->front()).value_or("");
}

// Candidates are tried in order until one returns rows. For example, " lib/x.so " is trimmed and
// tries "lib/x.so", then "x.so", then "/usr/lib/x.so". A name without "/" queries itself twice
// before the "/usr" form.
template <class Row>
std::vector<Row> SqliteDatabaseOp::_search_all_for_table(const std::string& require_name,
                                                         const std::string& db_path) {
    const std::string name = runtime::strip(require_name);
    if (name.empty()) return {};
    TableStoreLink link(db_path);
    auto& session = link.enter();
    const std::vector<std::string> candidates = {name, file_name_part(name),
                                                 runtime::path_join("/", "usr", name)};
    std::vector<sql::Row> rows;
    for (const auto& candidate : candidates) {
        rows = session.all(Row::query().equal("name", candidate));
        if (!rows.empty()) break;
    }
    return Row::from_rows(std::move(rows));
}

std::vector<CorePaths> SqliteDatabaseOp::_search_all_files_by_file_name(
    const std::string& name, const std::string& db_path) {
    return _search_all_for_table<CorePaths>(name, db_path);
}

std::vector<CoreOffers> SqliteDatabaseOp::search_all_provide_by_provide_name(
    const std::string& require_name, const std::string& db_path) {
    return _search_all_for_table<CoreOffers>(require_name, db_path);
}

// The link used by the file lookup is closed by the time this loop runs, so each matched file row
// opens a fresh link for its pkgKey.
std::vector<CoreOffers> SqliteDatabaseOp::search_all_provide_by_file_name(
    const std::string& require_name, const std::string& db_path) {
    std::vector<CoreOffers> provides;
    for (const auto& file : _search_all_files_by_file_name(require_name, db_path)) {
        TableStoreLink link(db_path);
        auto rows = CoreOffers::from_rows(
            link.enter().all(CoreOffers::query().equal("pkgKey", file.get("pkgKey"))));
        provides.insert(provides.end(), std::make_move_iterator(rows.begin()),
                        std::make_move_iterator(rows.end()));
    }
    return provides;
}

std::vector<CoreBundles> SqliteDatabaseOp::search_all_packages_by_name(const std::string& shortname,
                                                                       const std::string& db_path) {
    TableStoreLink link(db_path);
    return CoreBundles::from_rows(link.enter().all(package_query().equal("name", shortname)));
}

// The cached group is bound by const reference and handed over as is, so the index stays complete
// for later calls.
std::vector<CoreSupersedes> SqliteDatabaseOp::search_all_by_name_from_obsoletes(
    const std::string& name, const std::string& db_path) {
    TableStoreLink link(db_path);
    const auto& index = rows_by_name<CoreSupersedes>(link.enter(), "obsoletes by name");
    const auto found = index.find(name);
    if (found == index.end()) return {};
    return with_operator_text(CoreSupersedes::from_rows(found->second));
}

std::vector<ProvidesEntry> SqliteDatabaseOp::collect_provides_by_key(std::int64_t pkg_key,
                                                                     const std::string& db_path) {
    TableStoreLink link(db_path);
    std::vector<ProvidesEntry> entries;
    for (auto& row :
         CoreOffers::from_rows(link.enter().all(CoreOffers::query().equal("pkgKey", pkg_key)))) {
        // A null name becomes "", while the row keeps its stored value.
        std::string name = row.name().value_or("");
        entries.push_back({std::move(name), std::move(row)});
    }
    return entries;
}

runtime::Json SqliteDatabaseOp::collect_packages_by_key(std::int64_t pkg_key,
                                                        const std::string& db_path) {
    std::optional<sql::Row> row;
    {
        TableStoreLink link(db_path);
        // The whole row, description and all: one package at a time, so no more than the
        // values of one row are held, however large the table.
        row = link.enter().first(CoreBundles::query().equal("pkgKey", pkg_key));
    }
    if (!row) return runtime::Json::object();
    return columns_by_name(std::move(*row), [](const std::string&) { return true; });
}

runtime::Json SqliteDatabaseOp::package_columns(const CoreBundles& package) {
    // The column list is built once, on the first call, and reused after that.
    static const std::vector<std::string> read = package_query().columns;
    return columns_by_name(package.values(), [](const std::string& name) {
        return std::find(read.begin(), read.end(), name) != read.end();
    });
}

std::vector<std::string> SqliteDatabaseOp::collect_file_list_by_key(std::int64_t pkg_key,
                                                                    const std::string& db_path) {
    TableStoreLink link(db_path);
    const auto rows = FilelistFilelist::from_rows(
        link.enter().all(FilelistFilelist::query().equal("pkgKey", pkg_key)));
    return _filter_file(rows);
}

// filenames are split on "/", and filetypes holds one letter per name, matched by position. Only
// 'f' entries are kept, and if the two counts differ the extra entries are ignored. For example,
// dirname "/usr/bin", filenames "a/b" and types "fd" give "/usr/bin/a". Dirname "/" gives "/a"
// with no slash doubled.
std::vector<std::string> SqliteDatabaseOp::_filter_file(const std::vector<FilelistFilelist>& row) {
    std::vector<std::string> paths;
    for (const auto& entry : row) {
        // Well-formed metadata has no null here; a null reads as empty text.
        const std::string dirname = entry.dirname().value_or("");
        const std::string types = entry.filetypes().value_or("");
        const auto names = runtime::split(entry.filenames().value_or(""), "/");
        const bool needs_slash = !dirname.empty() && dirname.back() != '/';
        for (std::size_t i = 0; i < names.size() && i < types.size(); ++i) {
            if (types[i] != 'f') continue;
            paths.push_back(needs_slash ? dirname + "/" + names[i] : dirname + names[i]);
        }
    }
    return paths;
}

template <class Row>
std::vector<RelationEntry<Row>> SqliteDatabaseOp::_collect_all_for_table(
    std::int64_t pkg_key, const std::string& db_path) {
    TableStoreLink link(db_path);
    auto& session = link.enter();
    std::vector<RelationEntry<Row>> entries;
    // The table is checked first so that a database without it returns an empty list instead of a
    // query error.
    if (!TableStoreLink::has_table(session.engine(), Row::tablename())) return entries;
    for (auto& row : Row::from_rows(session.all(Row::query().equal("pkgKey", pkg_key)))) {
        std::string name = row.name().value_or("");
        // op holds the operator text, and the row keeps its stored flag word.
        std::string op = operator_text(row.get("flags"));
        entries.push_back({std::move(name), std::move(op), std::move(row)});
    }
    return entries;
}

std::vector<RelationEntry<CoreClashes>> SqliteDatabaseOp::collect_conflict_by_key(
    std::int64_t pkg_key, const std::string& db_path) {
    return _collect_all_for_table<CoreClashes>(pkg_key, db_path);
}

std::vector<RelationEntry<CoreNeeds>> SqliteDatabaseOp::collect_requires(
    std::int64_t pkg_key, const std::string& db_path) {
    return _collect_all_for_table<CoreNeeds>(pkg_key, db_path);
}

std::vector<std::string> SqliteDatabaseOp::collect_core_paths(std::int64_t pkg_key,
                                                              const std::string& db_path) {
    TableStoreLink link(db_path);
    auto& session = link.enter();
    // Only the name column is read. A null name becomes "" but still takes its place in the list.
    if (!TableStoreLink::has_table(session.engine(), CorePaths::tablename())) return {};
    std::vector<std::string> paths;
    for (const auto& row :
         session.all(CorePaths::query().only({"name"}).equal("pkgKey", pkg_key))) {
        paths.push_back(sql::as_text(row.front()).value_or(""));
    }
    return paths;
}

std::vector<RelationEntry<CoreAdvises>> SqliteDatabaseOp::collect_recommends(
    std::int64_t pkg_key, const std::string& db_path) {
    return _collect_all_for_table<CoreAdvises>(pkg_key, db_path);
}

std::vector<CoreExtras> SqliteDatabaseOp::collect_all_supplements(const std::string& db_path,
                                                                  const std::string& source) {
    TableStoreLink link(db_path);
    auto& session = link.enter();
    if (!TableStoreLink::has_table(session.engine(), CoreExtras::tablename())) return {};
    // The room check runs only while the cache is built, so `source` is named only by the first
    // caller. Later calls convert the cached rows again.
    const auto& rows = *session.engine().memo<std::vector<sql::Row>>("all supplements", [&] {
        require_room_to_read(session, CoreExtras::query(), source);
        return session.all(CoreExtras::query());
    });
    return with_operator_text(CoreExtras::from_rows(rows));
}

// Lookup is by the file name part alone. For example, size_package 2048 gives 2.0.
std::optional<double> SqliteDatabaseOp::find_pkg_size_by_location_href(
    const std::string& db_path, const std::string& file_name) {
    TableStoreLink link(db_path);
    const auto& index = sizes_by_file_name(link.enter());
    const auto found = index.find(file_name);
    if (found == index.end()) return std::nullopt;
    // Two locations with the same file name part, in different folders, raise this error even when
    // their sizes are equal.
    if (found->second.size() > 1) {
        throw sql::MultipleResultsFound("Multiple rows were found when one or none was required");
    }
    const auto bytes = sql::as_integer(found->second.front());
    // A stored null or non-integer size is an error here, not an empty result.
    if (!bytes) throw runtime::TypeError("unsupported operand type(s) for /: 'NoneType' and 'int'");
    return static_cast<double>(*bytes) / 1024.0;
}

}  // namespace vorn::table_store_access
