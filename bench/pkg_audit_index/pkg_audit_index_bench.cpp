// The destination questions of one package audit (1,500 installed packages against a
// primary database of 30,000 packages): packages by name, provides by name with the file
// fallback, the package row of every candidate, obsoletes by name and the supplements
// rows, answered by the in-memory indexes (their loading included) against one query per
// question. Both forms must give the same rows.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "synthetic_primary.hpp"
#include "vorn/migration_audit/check/pkg_audit/dest_query_cache.hpp"

namespace {

using namespace vorn;
using table_store_access::SqliteDatabaseOp;

// The answers' rows (name and package key of each) folded into one number, so both forms
// can be checked for equality; the test of the in-memory answers compares whole rows.
struct Digest {
    std::size_t rows = 0;
    std::size_t hash = 0;
    template <class Row>
    void add(const Row& row) {
        ++rows;
        hash = hash * 31 + std::hash<std::string>{}(row.name().value_or("")) +
               static_cast<std::size_t>(row.pkgKey().value_or(0));
    }
    template <class Rows>
    void add_all(const Rows& rows_of_answer) {
        for (const auto& row : rows_of_answer) add(row);
    }
};

struct Questions {
    std::vector<std::string> package_names;
    std::vector<std::string> require_names;
};

template <class Ask>
Digest ask_all(const Questions& questions, const std::string& db, Ask& ask) {
    Digest digest;
    for (const auto& name : questions.package_names) {
        digest.add_all(ask.packages_by_name(name, db));
        digest.add_all(ask.obsoletes_by_name(name, db));
    }
    for (const auto& name : questions.require_names) {
        const auto add_with_packages = [&](const auto& provides) {
            digest.add_all(provides);
            for (const auto& provide : provides)
                if (const auto& package = ask.package_by_key(provide.pkgKey().value_or(0), db))
                    digest.add(*package);
        };
        const auto& by_name = ask.provides_by_provide_name(name, db);
        if (!by_name.empty()) {
            add_with_packages(by_name);
        } else {
            add_with_packages(ask.provides_by_file_name(name, db));
        }
    }
    digest.add_all(ask.all_supplements(db));
    return digest;
}

// One query on the database per question.
struct PerQuery {
    static auto packages_by_name(const std::string& name, const std::string& db) {
        return SqliteDatabaseOp::search_all_packages_by_name(name, db);
    }
    static auto obsoletes_by_name(const std::string& name, const std::string& db) {
        return SqliteDatabaseOp::search_all_by_name_from_obsoletes(name, db);
    }
    static auto provides_by_provide_name(const std::string& name, const std::string& db) {
        return SqliteDatabaseOp::search_all_provide_by_provide_name(name, db);
    }
    static auto provides_by_file_name(const std::string& name, const std::string& db) {
        return SqliteDatabaseOp::search_all_provide_by_file_name(name, db);
    }
    static auto package_by_key(std::int64_t key, const std::string& db) {
        return SqliteDatabaseOp::search_software_info_by_pkg_key(key, db);
    }
    static auto all_supplements(const std::string& db) {
        return SqliteDatabaseOp::collect_all_supplements(db);
    }
};

}  // namespace

int main() {
    const int packages = 30000, installed = 1500;
    const auto dir =
        std::filesystem::temp_directory_path() / ("vorn-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string db = (dir / "primary.sqlite").string();
    bench::make_synthetic_primary(db, packages);
    {
        sqlite3* handle = nullptr;
        sqlite3_open(db.c_str(), &handle);
        bench::exec(handle,
                    "INSERT INTO supplements SELECT 'shared-cap-' || (pkgKey % 2000),"
                    " NULL, NULL, NULL, NULL, pkgKey FROM packages WHERE pkgKey % 50 = 0");
        sqlite3_close(handle);
    }

    // Per installed package, as the mapping and the require checks ask: its own name, its
    // own library, a file, a name that nothing provides (the file fallback) and, as most
    // packages do, capabilities that many others require too (a pool of 100, each with
    // fifteen providers).
    Questions questions;
    for (int i = 0; i < installed; ++i) {
        const int n = (i * 19) % packages + 1;
        questions.package_names.push_back(bench::package_name(n));
        questions.require_names.push_back("lib" + bench::package_name(n) + ".so.1()(64bit)");
        questions.require_names.push_back("/usr/bin/" + bench::package_name(n));
        questions.require_names.push_back("nothing-" + std::to_string(n));
        for (int shared = 0; shared < 6; ++shared)
            questions.require_names.push_back("shared-cap-" +
                                              std::to_string((i * 7 + shared * 13) % 100));
    }

    PerQuery per_query;
    auto start = std::chrono::steady_clock::now();
    const Digest queried = ask_all(questions, db, per_query);
    const double per_query_seconds = bench::seconds_since(start);

    start = std::chrono::steady_clock::now();
    pkg_audit::DestQueryCache indexes;
    const Digest indexed = ask_all(questions, db, indexes);
    const double indexed_seconds = bench::seconds_since(start);
    std::filesystem::remove_all(dir);

    if (queried.rows != indexed.rows || queried.hash != indexed.hash) {
        std::fprintf(stderr, "the indexed answers differ from the queried ones\n");
        return 1;
    }
    std::printf(
        "destination questions of %d packages on %d: %zu rows; per query %.3f s, indexed "
        "(loading included) %.3f s, ratio indexed/per-query time %.3f\n",
        installed, packages, indexed.rows, per_query_seconds, indexed_seconds,
        indexed_seconds / per_query_seconds);
    return 0;
}
