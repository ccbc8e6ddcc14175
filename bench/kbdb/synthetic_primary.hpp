/*
 * Builds a primary.sqlite file with the tables and indexes of kPrimarySchema, fills it with
 * packages whose names, files and capabilities follow from their number, and times batches of SQL
 * through one sqlite3 shell process. package_name and package_file both write the rows and, in the
 * benchmarks, form the lookups, so the two agree on every key from 1 to packages.
 * make_synthetic_primary must run on a path before any lookup or time_sqlite3_shell call on it.
 * sql_literal quotes names for the statements handed to the shell.
 */
#pragma once
// A repository primary database of many packages in createrepo_c's layout, and a timer
// that runs a batch of statements through the sqlite3 shell in one process, for the
// database benchmarks.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorn::bench {

// The schema createrepo_c 0.17 writes for primary.sqlite (tables and indexes).
inline const char* kPrimarySchema = R"(
CREATE TABLE db_info (dbversion INTEGER, checksum TEXT);
CREATE TABLE packages (  pkgKey INTEGER PRIMARY KEY,  pkgId TEXT,  name TEXT,  arch TEXT,  version TEXT,  epoch TEXT,  release TEXT,  summary TEXT,  description TEXT,  url TEXT,  time_file INTEGER,  time_build INTEGER,  rpm_license TEXT,  rpm_vendor TEXT,  rpm_group TEXT,  rpm_buildhost TEXT,  rpm_sourcerpm TEXT,  rpm_header_start INTEGER,  rpm_header_end INTEGER,  rpm_packager TEXT,  size_package INTEGER,  size_installed INTEGER,  size_archive INTEGER,  location_href TEXT,  location_base TEXT,  checksum_type TEXT);
CREATE TABLE files (  name TEXT,  type TEXT,  pkgKey INTEGER);
CREATE TABLE requires (  name TEXT,  flags TEXT,  epoch TEXT,  version TEXT,  release TEXT,  pkgKey INTEGER , pre BOOLEAN DEFAULT FALSE);
CREATE TABLE provides (  name TEXT,  flags TEXT,  epoch TEXT,  version TEXT,  release TEXT,  pkgKey INTEGER );
CREATE TABLE conflicts (  name TEXT,  flags TEXT,  epoch TEXT,  version TEXT,  release TEXT,  pkgKey INTEGER );
CREATE TABLE obsoletes (  name TEXT,  flags TEXT,  epoch TEXT,  version TEXT,  release TEXT,  pkgKey INTEGER );
CREATE TABLE recommends (  name TEXT,  flags TEXT,  epoch TEXT,  version TEXT,  release TEXT,  pkgKey INTEGER );
CREATE TABLE supplements (  name TEXT,  flags TEXT,  epoch TEXT,  version TEXT,  release TEXT,  pkgKey INTEGER );
CREATE INDEX packagename ON packages (name);
CREATE INDEX packageId ON packages (pkgId);
CREATE INDEX filenames ON files (name);
CREATE INDEX pkgfiles ON files (pkgKey);
CREATE INDEX pkgrequires on requires (pkgKey);
CREATE INDEX requiresname ON requires (name);
CREATE INDEX pkgprovides on provides (pkgKey);
CREATE INDEX providesname ON provides (name);
CREATE INDEX pkgconflicts on conflicts (pkgKey);
CREATE INDEX pkgobsoletes on obsoletes (pkgKey);
CREATE INDEX pkgrecommends on recommends (pkgKey);
CREATE INDEX pkgsupplements on supplements (pkgKey);
)";

inline std::string package_name(int i) {
    return "pkg" + std::to_string(i);
}
// Version and release cycle with the number, as in the packages row: for i = 8, 8 % 7 = 1 and 8 %
// 3 + 1 = 3 give pkg8-1.1-3.nv6.x86_64.rpm.
inline std::string package_file(int i) {
    return package_name(i) + "-1." + std::to_string(i % 7) + "-" + std::to_string(i % 3 + 1) +
           ".nv6.x86_64.rpm";
}

// Runs one or more statements; on failure it frees SQLite's message and throws it, empty when
// SQLite gave none.
inline void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

// `packages` packages, each with five provides (its name, a library, a virtual name, a
// shared capability and a file), a few files, requires and one obsoletes.
inline void make_synthetic_primary(const std::string& path, int packages) {
    // A file left from an earlier run is removed first, because the schema's CREATE TABLE
    // statements fail on tables that already exist.
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    exec(db, kPrimarySchema);
    // All inserts share one transaction; without it each statement would commit on its own, which
    // makes the build much slower.
    exec(db, "BEGIN");
    for (int i = 1; i <= packages; ++i) {
        const std::string n = package_name(i), k = std::to_string(i);
        exec(db,
             "INSERT INTO packages (pkgKey, pkgId, name, arch, version, epoch, release,"
             " size_package, location_href) VALUES (" +
                 k + ", 'id" + k + "', '" + n + "', 'x86_64', '1." + std::to_string(i % 7) +
                 "', '0', '" + std::to_string(i % 3 + 1) + ".nv6', " + std::to_string(1000 + i) +
                 ", 'Packages/" + package_file(i) + "')");
        // Five provides per package; shared-cap-(i % 2000) is shared by every package with the
        // same remainder, ten each for 20,000 packages.
        exec(db, "INSERT INTO provides VALUES ('" + n + "', 'EQ', '0', '1.0', '1', " + k + ")," +
                     "('lib" + n + ".so.1()(64bit)', NULL, NULL, NULL, NULL, " + k + ")," +
                     "('virtual(" + n + ")', 'EQ', '0', '1.0', NULL, " + k + ")," +
                     "('shared-cap-" + std::to_string(i % 2000) + "', NULL, NULL, NULL, NULL, " +
                     k + "), ('/usr/bin/" + n + "', NULL, NULL, NULL, NULL, " + k + ")");
        exec(db, "INSERT INTO files VALUES ('/usr/bin/" + n + "', 'file', " + k + "), ('/etc/" + n +
                     "', 'dir', " + k + ")");
        // Each package requires the library of the next one, the last wrapping to package 1
        // through i % packages + 1, and the shared capability one number higher.
        exec(db, "INSERT INTO requires VALUES ('lib" + package_name(i % packages + 1) +
                     ".so.1()(64bit)', NULL, NULL, NULL, NULL, " + k + ", 'FALSE'), ('shared-cap-" +
                     std::to_string((i + 1) % 2000) + "', 'GE', '0', '1', NULL, " + k +
                     ", 'FALSE')");
        exec(db,
             "INSERT INTO obsoletes VALUES ('old-" + n + "', 'LT', '0', '1.0', NULL, " + k + ")");
    }
    exec(db, "COMMIT");
    sqlite3_close(db);
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the statements through one sqlite3 shell process on the database, output discarded.
inline double time_sqlite3_shell(const std::string& db, const std::vector<std::string>& statements,
                                 const std::string& script_path) {
    {
        // The stream closes at the end of this block, so the script is complete on disk before
        // sqlite3 reads it.
        std::ofstream script(script_path);
        for (const auto& statement : statements) script << statement << "\n";
    }
    // Timing starts after the script is written, so it covers starting the shell process and
    // parsing and running the statements.
    const auto start = std::chrono::steady_clock::now();
    const std::string command =
        "sqlite3 -readonly '" + db + "' < '" + script_path + "' > /dev/null";
    // A nonzero exit status of the shell throws instead of giving a time.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sqlite3 shell failed");
    return seconds_since(start);
}

// Doubles a quote for a literal inside a shell statement.
inline std::string sql_literal(const std::string& text) {
    // Each quote is doubled, so it's becomes 'it''s'.
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace vorn::bench
