#pragma once
// Static queries on the unpacked repository-metadata databases of the destination
// repositories: packages by name, file name, key and location; a package's requires,
// recommends, conflicts, provides and files; the owners of a path; obsoletes of a name;
// every supplements entry. Each call opens its own session through TableStoreLink.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_model/core_bundles.hpp"
#include "vorn/migration_audit/database/db_model/core_offers.hpp"
#include "vorn/migration_audit/database/db_model/pathindex_pathentry.hpp"
#include "vorn/migration_audit/datastruct/model/core_advises.hpp"
#include "vorn/migration_audit/datastruct/model/core_clashes.hpp"
#include "vorn/migration_audit/datastruct/model/core_extras.hpp"
#include "vorn/migration_audit/datastruct/model/core_needs.hpp"
#include "vorn/migration_audit/datastruct/model/core_paths.hpp"
#include "vorn/migration_audit/datastruct/model/core_supersedes.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::table_store_access {

using core_advises::CoreAdvises;
using core_bundles::CoreBundles;
using core_clashes::CoreClashes;
using core_extras::CoreExtras;
using core_needs::CoreNeeds;
using core_offers::CoreOffers;
using core_paths::CorePaths;
using core_supersedes::CoreSupersedes;
// The "filelist" row class of a filelists database.
using FilelistFilelist = pathindex_pathentry::PathindexPathentry;

// A requires, recommends or conflicts entry: the stored name ("" when null), the operator
// text of its flags, and the row with its stored flags.
template <class Row>
struct RelationEntry {
    std::string name;
    std::string op;
    Row row;
};

struct ProvidesEntry {
    std::string name;
    CoreOffers row;
};

class SqliteDatabaseOp {
  public:
    SqliteDatabaseOp() = delete;

    // Stored flag word to operator text; any other word, and null, give "".
    static const std::map<std::string, std::string> flags_map;

    // Package rows as the package lookups here read them, collect_packages_by_key apart:
    // the key, name, architecture, version, location and sizes, which are what the audit
    // and the stages after it use; the other columns (summary, description, ...) hold NULL
    // and are never read.
    static runtime::sql::Select package_query();
    static std::string operator_text(const runtime::sql::Value& flags);

    // Whether the command table lists `pkg_name` + ".rpm" (always appended).
    static bool search_package_by_name_from_command_table(const std::string& pkg_name,
                                                          const std::string& db_path);
    // The first package, in the database's order, whose location's file name part is
    // exactly `pkg_name`; no value when none.
    static std::optional<CoreBundles> search_package_by_pkg_name(const std::string& pkg_name,
                                                                 const std::string& db_path);
    static std::optional<CoreBundles> search_software_info_by_pkg_key(std::int64_t pkg_key,
                                                                      const std::string& db_path);
    // The file name part of the package's location; "" when no package has the key.
    static std::string search_software_name_by_pkg_key(std::int64_t pkg_key,
                                                       const std::string& db_path);
    // The package's name; "" when no package has the key.
    static std::string search_software_shortname_by_pkg_key(std::int64_t pkg_key,
                                                            const std::string& db_path);

    // The rows of `Row` whose name equals the trimmed name, else its last path component,
    // else "/usr/" + name (the name itself when absolute); blank names read nothing.
    template <class Row>
    static std::vector<Row> _search_all_for_table(const std::string& require_name,
                                                  const std::string& db_path);
    static std::vector<CorePaths> _search_all_files_by_file_name(const std::string& name,
                                                                 const std::string& db_path);
    static std::vector<CoreOffers> search_all_provide_by_provide_name(
        const std::string& require_name, const std::string& db_path);
    // The provides of every package whose "files" rows match the path (once per matched row).
    static std::vector<CoreOffers> search_all_provide_by_file_name(const std::string& require_name,
                                                                   const std::string& db_path);
    static std::vector<CoreBundles> search_all_packages_by_name(const std::string& shortname,
                                                                const std::string& db_path);
    // Obsoletes rows of the name, with operator text in flags.
    static std::vector<CoreSupersedes> search_all_by_name_from_obsoletes(
        const std::string& name, const std::string& db_path);

    static std::vector<ProvidesEntry> collect_provides_by_key(std::int64_t pkg_key,
                                                              const std::string& db_path);
    // Every column of the package, pkgKey apart, in declaration order and as the row holds
    // it (null where it holds NULL); an empty map when no package has the key. The row is
    // read whole, so a value longer than a connection reads fails it.
    static runtime::Json collect_packages_by_key(std::int64_t pkg_key, const std::string& db_path);
    // The columns of a package row already read that package_query reads, pkgKey apart:
    // what the checks know of a package.
    static runtime::Json package_columns(const CoreBundles& package);
    // Every plain-file path of the package, from a filelists database.
    static std::vector<std::string> collect_file_list_by_key(std::int64_t pkg_key,
                                                             const std::string& db_path);
    static std::vector<std::string> _filter_file(const std::vector<FilelistFilelist>& row);
    // Relation entries of the package; empty also when the table is absent.
    template <class Row>
    static std::vector<RelationEntry<Row>> _collect_all_for_table(std::int64_t pkg_key,
                                                                  const std::string& db_path);
    static std::vector<RelationEntry<CoreClashes>> collect_conflict_by_key(
        std::int64_t pkg_key, const std::string& db_path);
    static std::vector<RelationEntry<CoreNeeds>> collect_requires(std::int64_t pkg_key,
                                                                  const std::string& db_path);
    // The package's "files" names, one per stored row; empty when the table is absent.
    static std::vector<std::string> collect_core_paths(std::int64_t pkg_key,
                                                       const std::string& db_path);
    static std::vector<RelationEntry<CoreAdvises>> collect_recommends(std::int64_t pkg_key,
                                                                      const std::string& db_path);
    // Every supplements row, with operator text in flags; empty when the table is absent.
    // Refused, as the whole tables below, when the rows would not fit the memory the
    // process may still take; `source` names the repository in that refusal.
    static std::vector<CoreExtras> collect_all_supplements(const std::string& db_path,
                                                           const std::string& source = {});

    // Whole tables in stored order, one row per identity, for callers that answer many
    // questions about one database from memory (packages as package_query reads them).
    // A database without the table is refused, and so is one whose rows would not fit
    // the memory the process may still take (reading_room.hpp), naming `source`.
    static std::vector<CoreBundles> collect_all_packages(const std::string& db_path,
                                                         const std::string& source = {});
    static std::vector<CoreOffers> collect_all_provides(const std::string& db_path,
                                                        const std::string& source = {});
    static std::vector<CorePaths> collect_all_core_paths(const std::string& db_path,
                                                         const std::string& source = {});
    // Flags as operator text, as search_all_by_name_from_obsoletes gives them.
    static std::vector<CoreSupersedes> collect_all_obsoletes(const std::string& db_path,
                                                             const std::string& source = {});
    // size_package / 1024 of the package whose location_href ends in this file name, in
    // whatever folder of the repository; no value when none; MultipleResultsFound when
    // several rows have that file name.
    static std::optional<double> find_pkg_size_by_location_href(const std::string& db_path,
                                                                const std::string& file_name);
};

}  // namespace vorn::table_store_access
