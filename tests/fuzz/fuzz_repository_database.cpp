// A destination repository's database as the metadata fetch and the package audit read
// it: the schema check, then, on a file that passes it, the package rows and every
// relation and file list of the first packages.
#include <algorithm>

#include "fuzz_input.hpp"
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"
#include "vorn/migration_audit/datastruct/table_store_access.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/sql_rows.hpp"
#include "vorn/runtime/sql_untrusted.hpp"

namespace {

using vorn::table_store_access::SqliteDatabaseOp;

std::size_t read_packages(const std::string& path) {
    std::size_t read = 0;
    const auto packages = SqliteDatabaseOp::collect_all_packages(path);
    for (std::size_t i = 0; i < std::min<std::size_t>(packages.size(), 8); ++i) {
        read += SqliteDatabaseOp::package_columns(packages[i]).size();
        const std::int64_t key = packages[i].pkgKey().value_or(-1);
        read += SqliteDatabaseOp::collect_packages_by_key(key, path).size();
        read += SqliteDatabaseOp::collect_provides_by_key(key, path).size();
        read += SqliteDatabaseOp::collect_requires(key, path).size();
        read += SqliteDatabaseOp::collect_conflict_by_key(key, path).size();
        read += SqliteDatabaseOp::collect_recommends(key, path).size();
        read += SqliteDatabaseOp::collect_core_paths(key, path).size();
        read += SqliteDatabaseOp::collect_file_list_by_key(key, path).size();
    }
    read += SqliteDatabaseOp::collect_all_supplements(path).size();
    read += SqliteDatabaseOp::collect_all_obsoletes(path).size();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::fuzz::InputFile input(data, size);
    const std::string path = input.path();
    if (!vorn::runtime::sql::untrusted_schema_fault(path).empty()) return 0;
    try {
        read_packages(path);
    } catch (const vorn::runtime::sql::DatabaseError&) {
    } catch (const vorn::runtime::sql::MultipleResultsFound&) {
    } catch (const vorn::runtime::TypeError&) {
    } catch (const vorn::BaseCustomException&) {
    }
    // Engines are kept per path, and the next input may get the same descriptor number.
    vorn::table_store_link::TableStoreLink::close(path);
    return 0;
}
