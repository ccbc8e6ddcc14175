// Destination package data: one package's record loaded from its primary database and
// the filelists database beside it, registered once and fed into the run-wide indexes.
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

using table_store_access::SqliteDatabaseOp;

DestPackageRecord PkgAudit::_collect_package_data_from_database(
    const std::string& pkg_name, std::int64_t pkg_key, const std::string& primary_db_path) {
    // The eight questions about one package read each file under one lock.
    const table_store_link::ReadSnapshot primary_snapshot(primary_db_path);
    DestPackageRecord record(pkg_name);
    // The package row and its provides come from the database's indexes, which read
    // each table once.
    const CoreBundles* package = dest_queries.package_by_key(pkg_key, primary_db_path);
    if (!package)
        throw runtime::KeyError("no package with key " + std::to_string(pkg_key) + " in " +
                                primary_db_path);
    record.pkg_info = SqliteDatabaseOp::package_columns(*package);
    record.pkg_key = pkg_key;
    record.primary_db_path = primary_db_path;
    for (const CoreOffers* row : dest_queries.provides_of_package(pkg_key, primary_db_path))
        record.binpkg_offers.push_back(
            {runtime::strip(row->name().value_or("")), make_evr(_parse_db_result(*row))});
    // A version triple comes from the entry alone: an unversioned entry stays unversioned.
    auto triples = [this](const auto& entries) {
        std::vector<RequireTriple> result;
        result.reserve(entries.size());
        for (const auto& entry : entries)
            result.push_back(
                {runtime::strip(entry.name), entry.op, make_evr(_parse_db_result(entry.row))});
        return result;
    };
    record.rpm_conflicts =
        triples(SqliteDatabaseOp::collect_conflict_by_key(pkg_key, primary_db_path));
    record.rpm_requires = triples(SqliteDatabaseOp::collect_requires(pkg_key, primary_db_path));
    record.rpm_recommends = triples(SqliteDatabaseOp::collect_recommends(pkg_key, primary_db_path));
    record.core_paths = SqliteDatabaseOp::collect_core_paths(pkg_key, primary_db_path);
    const std::string& filelists = dest_queries.filelists_beside(primary_db_path);
    if (!filelists.empty()) {
        const table_store_link::ReadSnapshot filelists_snapshot(filelists);
        record.add_files(SqliteDatabaseOp::collect_file_list_by_key(pkg_key, filelists));
    }
    return record;
}

void PkgAudit::_update_provides(ProvidesIndex& all_provides, const DestPackageRecord& pkg_data) {
    for (const auto& pair : pkg_data.binpkg_offers)
        all_provides.add(last_path_component(pair.name), {pair.version, pkg_data.src_pkg_name});
}

void PkgAudit::_collect_dest_package_info(const std::string& pkg_name,
                                          std::optional<std::int64_t> pkg_key,
                                          const std::string& primary_db_path) {
    if (dest_package_info.contains(pkg_name)) return;
    std::string name = pkg_name;
    std::string db_path = primary_db_path;
    if (db_path.empty()) {
        // Without a database the package is looked up by its file name; a given key
        // means nothing without the database it belongs to.
        FileMatch match = _search_pkg_info_by_pkg_name(pkg_name);
        if (match.pkg_name.empty()) return;
        name = match.pkg_name;
        pkg_key = match.pkg_key;
        db_path = match.db_path;
    }
    if (!pkg_key || *pkg_key == 0 || db_path.empty()) return;
    DestPackageRecord& record = dest_package_info.insert_or_assign(
        name, _collect_package_data_from_database(name, *pkg_key, db_path));
    _update_provides(provides, record);
    files.add(record.files);
    files.add(record.core_paths);
    const std::string short_name = record.short_name();
    if (!short_name.empty()) dest_pkg_short_names.insert_or_assign(short_name, record.src_pkg_name);
}

}  // namespace vorn::pkg_audit
