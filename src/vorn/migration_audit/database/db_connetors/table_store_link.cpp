/*
 * Keeps one Engine per path text in a process-wide map guarded by one mutex. enter checks the
 * file, then finds or creates the engine and wraps it in a Session; close removes an engine, and
 * is_cached reports one. Sessions share ownership of their engine, so an engine removed from the
 * map lives on while a session still uses it.
 */
#include "vorn/migration_audit/database/db_connetors/table_store_link.hpp"

#include <sys/stat.h>

#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::table_store_link {

namespace {

// The process-wide engine cache and the one lock that guards it.
struct EngineCache {
    std::mutex thread_lock;
    std::map<std::string, std::shared_ptr<Engine>> engine_dict;
};

EngineCache& cache() {
    // A function-local static is built on first use, and C++ makes that initialization
    // thread-safe.
    static EngineCache instance;
    return instance;
}

bool path_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

Session& TableStoreLink::enter() {
    // The existence check runs outside the lock on every entry, even when an engine is cached, so
    // a removed file is reported although its engine remains.
    if (!path_exists(db_path_)) throw BaseCustomException("file " + db_path_ + " not exists");
    auto& engines = cache();
    std::lock_guard lock(engines.thread_lock);
    auto it = engines.engine_dict.find(db_path_);
    if (it == engines.engine_dict.end()) {
        // The key is the path text, so two spellings of one file get two engines.
        it = engines.engine_dict.emplace(db_path_, std::make_shared<Engine>(db_path_)).first;
    }
    // The session copies the engine's shared pointer; a second enter on the same link replaces the
    // first session.
    conn_.emplace(it->second);
    return *conn_;
}

bool TableStoreLink::has_table(Engine& engine, const std::string& table_name) {
    return engine.connection().has_table(table_name);
}

void TableStoreLink::close(const std::string& db_path) {
    auto& engines = cache();
    std::lock_guard lock(engines.thread_lock);
    auto it = engines.engine_dict.find(db_path);
    if (it == engines.engine_dict.end()) return;
    // The engine is taken out before erase so its reference is dropped while the lock is still
    // held.
    std::shared_ptr<Engine> engine = std::move(it->second);
    engines.engine_dict.erase(it);
    // The engine's connection closes here, or with the last session still using it.
    engine.reset();
}

bool TableStoreLink::is_cached(const std::string& db_path) {
    auto& engines = cache();
    std::lock_guard lock(engines.thread_lock);
    // Checking only looks the path up; it creates no engine.
    return engines.engine_dict.count(db_path) != 0;
}

}  // namespace vorn::table_store_link
