#pragma once
// Test helpers for the database tests: hand-made SQLite files and the sample knowledge
// base built into the build tree by scripts/make-sample-kb.
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vorn::testkit {

// Creates (or extends) a SQLite file by running the statements.
inline void make_db(const std::filesystem::path& path, const std::string& statements) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("sql failed: " + message);
}

inline const std::string kSampleSource = "centos7.9";
inline const std::string kSampleTarget = "Norvane6.2-LTS";
inline const std::string kSampleArch = "x86_64";

#ifdef VORN_SAMPLE_KB
// The sample knowledge base's database root (tests declared with vorn_uses_sample_kb).
inline std::filesystem::path sample_kb() {
    return VORN_SAMPLE_KB;
}
inline std::string sample_primary(const std::string& os) {
    return (sample_kb() / os / kSampleArch / "primary" / "primary.sqlite").string();
}
inline std::string sample_filelists(const std::string& os) {
    return (sample_kb() / os / kSampleArch / "filelists" / "filelists.sqlite").string();
}
inline std::string sample_pair_db(const std::string& name) {
    return (sample_kb() / (kSampleSource + "-" + kSampleTarget) / kSampleArch / (name + ".sqlite"))
        .string();
}
#endif

}  // namespace vorn::testkit
