#pragma once
// The one way into the SQLite files of the knowledge base and of the destination
// repositories' metadata: a scope that checks the file exists and hands out a session on
// the file's cached engine. Engines are cached per path text for the whole process.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/runtime/sql_rows.hpp"

namespace vorn::table_store_link {

namespace sql = runtime::sql;

// The handle through which sessions reach one SQLite file: one read-only connection,
// opened at its first statement and usable from any thread.
class Engine {
  public:
    explicit Engine(std::string path) : connection_(std::move(path)) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::string& path() const { return connection_.path(); }
    sql::Connection& connection() { return connection_; }

    // A value derived once from this file, such as an index of a table that a query would
    // otherwise scan on every call. The files are only read, so it stays valid until the
    // engine is closed. A failed build keeps nothing.
    template <class T, class Build>
    std::shared_ptr<const T> memo(const std::string& key, Build build) {
        {
            std::lock_guard lock(memo_mutex_);
            if (auto it = memos_.find(key); it != memos_.end()) {
                return std::static_pointer_cast<const T>(it->second);
            }
        }
        std::shared_ptr<const void> built = std::make_shared<const T>(build());
        std::lock_guard lock(memo_mutex_);
        return std::static_pointer_cast<const T>(memos_.emplace(key, built).first->second);
    }

  private:
    sql::Connection connection_;
    std::mutex memo_mutex_;
    std::map<std::string, std::shared_ptr<const void>> memos_;
};

// One scope's handle on an engine. Nothing is written through it, so closing it
// neither flushes nor commits.
class Session {
  public:
    explicit Session(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

    Engine& engine() const { return *engine_; }

    std::vector<sql::Row> all(const sql::Select& select) { return connection().all(select); }
    std::optional<sql::Row> first(const sql::Select& select) { return connection().first(select); }
    std::optional<sql::Row> one_or_none(const sql::Select& select) {
        return connection().one_or_none(select);
    }
    std::int64_t count(const sql::Select& select) { return connection().count(select); }
    sql::StoredSize stored_size(const sql::Select& select) {
        return connection().stored_size(select);
    }

  private:
    sql::Connection& connection() const { return engine_->connection(); }
    std::shared_ptr<Engine> engine_;
};

class TableStoreLink {
  public:
    // Keeps the path; opens and checks nothing.
    explicit TableStoreLink(std::string db_path) : db_path_(std::move(db_path)) {}
    // Leaving the scope closes the session; the engine stays cached.
    ~TableStoreLink() { exit(); }
    TableStoreLink(const TableStoreLink&) = delete;
    TableStoreLink& operator=(const TableStoreLink&) = delete;

    // Raises BaseCustomException "file <path> not exists" when nothing is at the path
    // (checked on every entry); otherwise a new session on the path's engine.
    Session& enter();
    void exit() { conn_.reset(); }

    const std::string& db_path() const { return db_path_; }

    static bool has_table(Engine& engine, const std::string& table_name);
    // Forgets and disposes of the path's engine; nothing when none is cached.
    static void close(const std::string& db_path);
    // Whether the cache holds an engine for this path text.
    static bool is_cached(const std::string& db_path);

  private:
    std::string db_path_;
    std::optional<Session> conn_;
};

// A run of questions to one file under a single read lock (see sql::ReadTransaction):
// for callers that ask many small questions in a row.
class ReadSnapshot {
  public:
    // Raises what TableStoreLink::enter raises.
    explicit ReadSnapshot(std::string db_path)
        : link_(std::move(db_path)), transaction_(link_.enter().engine().connection()) {}

  private:
    TableStoreLink link_;
    sql::ReadTransaction transaction_;
};

}  // namespace vorn::table_store_link
