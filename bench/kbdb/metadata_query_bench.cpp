// search_package_by_pkg_name and find_pkg_size_by_location_href for 1,500 package file
// names on a primary database of 20,000 packages, against the same queries through the
// sqlite3 shell in one process.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "synthetic_primary.hpp"
#include "vorn/migration_audit/datastruct/table_store_access.hpp"

int main() {
    using namespace vorn;
    using table_store_access::SqliteDatabaseOp;
    const int packages = 20000, lookups = 1500;
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorn-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "primary.sqlite").string();
    bench::make_synthetic_primary(db, packages);

    std::vector<std::string> files;
    // Keys run 1, 14, 27, ... up to 1499 * 13 + 1 = 19488, below 20,000, so there is no wrap and
    // the 1,500 files are distinct.
    for (int i = 0; i < lookups; ++i) files.push_back(bench::package_file((i * 13) % packages + 1));

    std::size_t found = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& file : files)
        found += SqliteDatabaseOp::search_package_by_pkg_name(file, db) ? 1 : 0;
    const double by_name = bench::seconds_since(start);
    start = std::chrono::steady_clock::now();
    double total_kib = 0;
    for (const auto& file : files) {
        // A lookup that finds nothing adds 0 to the total.
        total_kib += SqliteDatabaseOp::find_pkg_size_by_location_href(db, file).value_or(0);
    }
    const double by_size = bench::seconds_since(start);

    std::vector<std::string> like_statements, size_statements;
    for (const auto& file : files) {
        // The schema has no index on location_href, so this LIKE with a leading % and the equality
        // below both scan the packages table in the shell.
        like_statements.push_back("SELECT * FROM packages WHERE location_href LIKE " +
                                  bench::sql_literal("%" + file + "%") + ";");
        // make_synthetic_primary stores location_href as Packages/ followed by the file name, so
        // this exact match finds the row.
        size_statements.push_back("SELECT size_package FROM packages WHERE location_href = " +
                                  bench::sql_literal("Packages/" + file) + ";");
    }
    const std::string script = (dir / "queries.sql").string();
    // Both runs write their statements to the same script path, the second overwriting the first
    // once the first has finished.
    const double shell_name = bench::time_sqlite3_shell(db, like_statements, script);
    const double shell_size = bench::time_sqlite3_shell(db, size_statements, script);
    std::filesystem::remove_all(dir);

    // Rates are lookups over seconds; a ratio above 1 means our calls took longer than the shell.
    std::printf(
        "search_package_by_pkg_name:     %d found of %d, %.0f queries/s (shell %.0f/s), "
        "ratio ours/shell time %.3f\n",
        static_cast<int>(found), lookups, lookups / by_name, lookups / shell_name,
        by_name / shell_name);
    std::printf(
        "find_pkg_size_by_location_href: %.0f KiB total, %.0f queries/s (shell %.0f/s), "
        "ratio ours/shell time %.3f\n",
        total_kib, lookups / by_size, lookups / shell_size, by_size / shell_size);
    return 0;
}
