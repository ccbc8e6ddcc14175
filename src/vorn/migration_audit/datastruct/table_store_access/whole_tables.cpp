// Whole metadata tables read at once, for the callers that keep them in memory.
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/datastruct/table_store_access.hpp"
#include "vorn/migration_audit/datastruct/table_store_access/reading_room.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_store_access {

using table_store_link::TableStoreLink;

namespace {

// Every table read whole is one that every repository has: a database without it is
// broken, and read as empty it would make every package look unprovided.
template <class Row>
std::vector<Row> whole_table(const std::string& db_path, const runtime::sql::Select& select,
                             const std::string& source) {
    TableStoreLink link(db_path);
    auto& session = link.enter();
    if (!TableStoreLink::has_table(session.engine(), Row::tablename())) {
        throw BaseCustomException("destination database " + db_path + " has no \"" +
                                  Row::tablename() + "\" table");
    }
    require_room_to_read(session, select, source);
    return Row::from_rows(session.all(select));
}

}  // namespace

std::vector<CoreBundles> SqliteDatabaseOp::collect_all_packages(const std::string& db_path,
                                                                const std::string& source) {
    return whole_table<CoreBundles>(db_path, package_query(), source);
}

std::vector<CoreOffers> SqliteDatabaseOp::collect_all_provides(const std::string& db_path,
                                                               const std::string& source) {
    return whole_table<CoreOffers>(db_path, CoreOffers::query(), source);
}

std::vector<CorePaths> SqliteDatabaseOp::collect_all_core_paths(const std::string& db_path,
                                                                const std::string& source) {
    return whole_table<CorePaths>(db_path, CorePaths::query(), source);
}

std::vector<CoreSupersedes> SqliteDatabaseOp::collect_all_obsoletes(const std::string& db_path,
                                                                    const std::string& source) {
    auto rows = whole_table<CoreSupersedes>(db_path, CoreSupersedes::query(), source);
    for (auto& row : rows) row.set("flags", operator_text(row.get("flags")));
    return rows;
}

}  // namespace vorn::table_store_access
