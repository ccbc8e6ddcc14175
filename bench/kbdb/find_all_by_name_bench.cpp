// 100,000 provides lookups by name on a primary database of 20,000 packages, through
// TableCoreOffersAccess and through the sqlite3 shell in one process.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "synthetic_primary.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_offers_access.hpp"

// Builds the database and derives the names to look up, then times the same lookups twice: through
// TableCoreOffersAccess and through one sqlite3 shell run.
int main() {
    using namespace vorn;
    const int packages = 20000, calls = 100000;
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorn-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "primary.sqlite").string();
    bench::make_synthetic_primary(db, packages);

    std::vector<std::string> names;
    names.reserve(calls);
    for (int i = 0; i < calls; ++i) {
        // Keys fall in 1..packages; for i = 3, 3 * 7919 = 23757, which leaves 3757, plus 1 gives
        // 3758.
        const int key = (i * 7919) % packages + 1;
        // Odd calls ask for a package's own name, which exactly one provides row holds; even calls
        // ask for a shared capability that 10 of the 20,000 packages provide, so rows grows by
        // about 11 per pair of calls.
        names.push_back(i % 2 ? bench::package_name(key)
                              : "shared-cap-" + std::to_string(key % 2000));
    }

    // Opened before the clock starts, so only the lookups are timed.
    const table_core_offers_access::TableCoreOffersAccess access(db);
    std::size_t rows = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& name : names) rows += access.find_all_by_name(name).size();
    const double ours = bench::seconds_since(start);

    std::vector<std::string> statements;
    statements.reserve(calls);
    for (const auto& name : names) {
        statements.push_back(
            "SELECT pkgKey, name, flags, epoch, version, release FROM provides"
            " WHERE name = " +
            bench::sql_literal(name) + ";");
    }
    const double shell = bench::time_sqlite3_shell(db, statements, (dir / "queries.sql").string());
    std::filesystem::remove_all(dir);

    std::printf("find_all_by_name: %d calls, %zu rows, %.3f s (%.0f calls/s)\n", calls, rows, ours,
                calls / ours);
    std::printf("sqlite3 shell:    %d queries, %.3f s\n", calls, shell);
    std::printf("ratio (ours / shell): %.2f\n", ours / shell);
    return 0;
}
