/*
 * Reads rows from SQLite database files opened read-only, as described by Table and Select
 * objects. The Select builders check every named column against its table, and select_sql,
 * count_sql and stored_size_sql turn a Select into SQL with quoted names and one "?" per filter,
 * filled by operands() in the same order. Connection opens its file on first use with limits for
 * untrusted data, and keeps prepared statements keyed by their SQL text. A Lease borrows one
 * statement for a single read_rows call, which binds, steps and copies each column into a Value.
 * mutex_ guards the handle and the statement pool, and ReadTransaction wraps several reads in one
 * BEGIN…COMMIT.
 */
#include "vorn/runtime/sql_rows.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime::sql {

namespace {

// Lets std::visit take one lambda per alternative of Value; the deduction guide below builds it
// from lambdas without naming their types.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Doubles every embedded double quote inside the surrounding quotes, so a"b becomes "a""b" and a
// name can never close the identifier early and inject SQL.
std::string quote_identifier(std::string_view identifier) {
    std::string out = "\"";
    for (char c : identifier) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// SQLite's messages ("file is not a database", "no such table: packages") say nothing of
// which of the many databases a run opens was at fault.
std::string in_file(const std::string& path, const std::string& message) {
    return path + ": " + message;
}

// The mask keeps the primary code out of an extended one (handle() turns extended codes on), so
// every variant of not-a-database or corrupt becomes DatabaseError, and every other failure, busy
// or I/O included, becomes OperationalError.
[[noreturn]] void raise_sqlite(int code, const std::string& message) {
    const int primary = code & 0xFF;
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) throw DatabaseError(code, message);
    throw OperationalError(code, message);
}

// Column memory belongs to the statement and changes on the next step, so text and blobs are
// copied into owned values here. Their length comes from sqlite3_column_bytes, called after the
// pointer as SQLite requires, so embedded NUL bytes survive. NULL falls to the default case.
Value column_value(sqlite3_stmt* statement, int i) {
    switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, i);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, i)));
        }
        case SQLITE_BLOB: {
            const auto* bytes =
                static_cast<const unsigned char*>(sqlite3_column_blob(statement, i));
            return Blob(bytes, bytes + sqlite3_column_bytes(statement, i));
        }
        default:
            return std::monostate{};
    }
}

// Returns SQLite's result code for the caller to raise. SQLITE_TRANSIENT makes SQLite copy text
// and blobs, so the Value need not outlive the binding.
int bind_value(sqlite3_stmt* statement, int position, const Value& value) {
    return std::visit(
        Overloaded{
            [&](std::monostate) { return sqlite3_bind_null(statement, position); },
            [&](std::int64_t v) { return sqlite3_bind_int64(statement, position, v); },
            [&](double v) { return sqlite3_bind_double(statement, position, v); },
            [&](const std::string& v) {
                return sqlite3_bind_text64(statement, position, v.data(), v.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
            },
            [&](const Blob& v) {
                return sqlite3_bind_blob64(statement, position, v.data(), v.size(),
                                           SQLITE_TRANSIENT);
            },
        },
        value);
}

// Hashes each alternative on its own; a blob is hashed as its raw bytes, and every NULL gets the
// same constant.
struct ValueHash {
    size_t operator()(const Value& value) const {
        return std::visit(
            Overloaded{
                [](std::monostate) -> size_t { return 0x9e3779b9u; },
                [](std::int64_t v) -> size_t { return std::hash<std::int64_t>{}(v); },
                [](double v) -> size_t { return std::hash<double>{}(v); },
                [](const std::string& v) -> size_t { return std::hash<std::string>{}(v); },
                [](const Blob& v) -> size_t {
                    return std::hash<std::string_view>{}(
                        std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
                },
            },
            value);
    }
};

// Keeps the first row of each identity, in the order the rows came. The identities are
// compared in place: a whole-table read may hold hundreds of thousands of rows.
std::vector<Row> unique_by_key(std::vector<Row> rows, const std::vector<size_t>& key) {
    // With no key columns, or fewer than two rows, no row can repeat another.
    if (key.empty() || rows.size() < 2) return rows;
    // Mixes each key column's hash into a seed that starts at the key's width, so the combined
    // hash depends on every key value.
    const auto identity_hash = [&](size_t at) {
        size_t seed = key.size();
        for (size_t position : key)
            seed ^= ValueHash{}(rows[at][position]) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        return seed;
    };
    const auto same_identity = [&](size_t a, size_t b) {
        for (size_t position : key)
            if (rows[a][position] != rows[b][position]) return false;
        return true;
    };
    // The set holds row indices, not rows, so hashing and comparing read the rows in place without
    // copying them. It is sized for all rows up front.
    std::unordered_set<size_t, decltype(identity_hash), decltype(same_identity)> seen(
        rows.size(), identity_hash, same_identity);
    std::vector<bool> first_of_identity(rows.size());
    // insert succeeds only for the first index of each identity; later rows with the same key
    // values are marked false.
    for (size_t at = 0; at < rows.size(); ++at) first_of_identity[at] = seen.insert(at).second;
    size_t kept = 0;
    // Compacts in place and keeps the order. For identities A, B, A, C the flags are true, true,
    // false, true, so rows 0 and 1 stay, row 3 moves to slot 2, and kept ends at 3.
    for (size_t at = 0; at < rows.size(); ++at) {
        if (!first_of_identity[at]) continue;
        if (kept != at) rows[kept] = std::move(rows[at]);
        ++kept;
    }
    rows.resize(kept);
    return rows;
}

std::string where_clause(const Select& select) {
    std::string sql;
    for (const auto& filter : select.filters) {
        sql += sql.empty() ? " WHERE " : " AND ";
        // Called only for its throw: a filter on an undeclared column raises invalid_argument
        // before any SQL exists.
        select.table->index_of(filter.column);
        sql += quote_identifier(filter.column);
        if (filter.op == Filter::Op::Like) {
            sql += " LIKE ?";
        } else {
            // A missing value is compared the way a mapper compares it with None.
            sql += is_null(filter.operand) ? " IS ?" : " = ?";
        }
    }
    return sql;
}

// Same order as the filters in where_clause, so the nth "?" receives the nth operand.
std::vector<Value> operands(const Select& select) {
    std::vector<Value> params;
    params.reserve(select.filters.size());
    for (const auto& filter : select.filters) params.push_back(filter.operand);
    return params;
}

}  // namespace

// NULL gives nullopt. A double is truncated toward zero (2.9 gives 2), and text or a blob raises
// TypeError.
std::optional<std::int64_t> as_integer(const Value& value) {
    return std::visit(
        Overloaded{
            [](std::monostate) -> std::optional<std::int64_t> { return std::nullopt; },
            [](std::int64_t v) -> std::optional<std::int64_t> { return v; },
            [](double v) -> std::optional<std::int64_t> { return static_cast<std::int64_t>(v); },
            [](const auto&) -> std::optional<std::int64_t> {
                throw TypeError("stored value is not a number");
            },
        },
        value);
}

// Integers are written in decimal, doubles through float_text, and blob bytes are taken as they
// are.
std::optional<std::string> as_text(const Value& value) {
    return std::visit(
        Overloaded{
            [](std::monostate) -> std::optional<std::string> { return std::nullopt; },
            [](std::int64_t v) -> std::optional<std::string> { return std::to_string(v); },
            [](double v) -> std::optional<std::string> { return float_text(v); },
            [](const std::string& v) -> std::optional<std::string> { return v; },
            [](const Blob& v) -> std::optional<std::string> {
                return std::string(v.begin(), v.end());
            },
        },
        value);
}

// A NULL first column becomes null_as; row.at(0) throws on an empty row.
std::vector<std::int64_t> first_column_integers(const std::vector<Row>& rows,
                                                std::int64_t null_as) {
    std::vector<std::int64_t> keys;
    keys.reserve(rows.size());
    for (const auto& row : rows) keys.push_back(as_integer(row.at(0)).value_or(null_as));
    return keys;
}

// A blob becomes a JSON string of its raw bytes.
Json to_json(const Value& value) {
    return std::visit(Overloaded{
                          [](std::monostate) -> Json { return nullptr; },
                          [](std::int64_t v) -> Json { return v; },
                          [](double v) -> Json { return v; },
                          [](const std::string& v) -> Json { return v; },
                          [](const Blob& v) -> Json { return std::string(v.begin(), v.end()); },
                      },
                      value);
}

// Linear search: the first column with that name wins, and a missing one raises invalid_argument
// naming both the table and the column.
std::size_t Table::index_of(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column) return i;
    }
    throw std::invalid_argument("table " + name + " declares no column " + std::string(column));
}

// Key positions in declaration order; empty when no column is marked primary_key.
std::vector<std::size_t> Table::key_positions() const {
    std::vector<std::size_t> key;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].primary_key) key.push_back(i);
    }
    return key;
}

// Every name is checked before any assignment, so a bad name raises with columns unchanged.
Select& Select::only(std::vector<std::string> names) {
    for (const auto& column : names) table->index_of(column);
    columns = std::move(names);
    return *this;
}

// A sparse read must include every key column, so the rows it fills can still be told apart by
// key.
Select& Select::reading(std::vector<std::string> names) {
    only(std::move(names));
    for (const std::size_t key : table->key_positions()) {
        const std::string& name = table->columns[key].name;
        if (std::find(columns.begin(), columns.end(), name) == columns.end())
            throw std::invalid_argument("a sparse read of table " + table->name +
                                        " must read its key column " + name);
    }
    sparse = true;
    return *this;
}

// An empty list means every declared column, in declaration order.
std::vector<std::string> Select::read_columns() const {
    if (!columns.empty()) return columns;
    std::vector<std::string> names;
    names.reserve(table->columns.size());
    for (const auto& column : table->columns) names.push_back(column.name);
    return names;
}

Select& Select::equal(std::string column, Value operand) {
    table->index_of(column);
    filters.push_back({std::move(column), Filter::Op::Equal, std::move(operand)});
    return *this;
}

Select& Select::like(std::string column, std::string pattern) {
    table->index_of(column);
    filters.push_back({std::move(column), Filter::Op::Like, std::move(pattern)});
    return *this;
}

// For table pkgs with columns name and ver and one equal filter on name, this gives SELECT "name",
// "ver" FROM "pkgs" WHERE "name" = ?, with " LIMIT 1" added when first_only is set.
std::string select_sql(const Select& select, bool first_only) {
    std::string sql = "SELECT ";
    const auto& names = select.columns;
    if (names.empty()) {
        for (size_t i = 0; i < select.table->columns.size(); ++i) {
            if (i) sql += ", ";
            sql += quote_identifier(select.table->columns[i].name);
        }
    } else {
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) sql += ", ";
            sql += quote_identifier(names[i]);
        }
    }
    sql += " FROM " + quote_identifier(select.table->name) + where_clause(select);
    if (first_only) sql += " LIMIT 1";
    return sql;
}

std::string count_sql(const Select& select) {
    return "SELECT count(*) FROM " + quote_identifier(select.table->name) + where_clause(select);
}

// CAST AS BLOB makes length() count bytes rather than characters, and total() skips NULLs, so the
// result is one row: the row count, then one byte sum per read column.
std::string stored_size_sql(const Select& select) {
    std::string sql = "SELECT count(*)";
    for (const auto& column : select.read_columns())
        sql += ", total(length(CAST(" + quote_identifier(column) + " AS BLOB)))";
    return sql + " FROM " + quote_identifier(select.table->name) + where_clause(select);
}

// A prepared statement borrowed from the pool for one run; reset and returned at the end.
class Connection::Lease {
  public:
    // Takes an idle statement from the pool or prepares a new one. sql_ is a reference, so the
    // string passed in must outlive the lease.
    Lease(Connection& owner, const std::string& sql)
        : owner_(owner), sql_(sql), statement_(owner.take_statement(sql)) {}
    // Resetting and clearing bindings before the statement goes back means the next borrower
    // starts before the first row with every parameter NULL.
    ~Lease() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        owner_.give_back(sql_, statement_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    sqlite3_stmt* get() const { return statement_; }

  private:
    Connection& owner_;
    const std::string& sql_;
    sqlite3_stmt* statement_;
};

Connection::Connection(std::string path) : path_(std::move(path)) {}

// Finalizes only the idle statements; close_v2 then closes the database.
Connection::~Connection() {
    for (auto& [sql, statement] : idle_statements_) sqlite3_finalize(statement);
    if (db_) sqlite3_close_v2(db_);
}

// Opens the file once and returns the same handle afterwards. Its callers take_statement,
// has_table and ReadTransaction call it with mutex_ held.
sqlite3* Connection::handle() {
    if (db_) return db_;
    // A relative name that starts like a URI is still meant as a file name.
    std::string name = path_;
    // "file:x.db" becomes "./file:x.db", which SQLite cannot read as a URI.
    if (!name.empty() && name.front() != '/' && name.rfind("file:", 0) == 0) name = "./" + name;
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    // sqlite3_open_v2 may hand back a handle even on failure; its message is taken before it is
    // closed, and the path is put in front.
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        raise_sqlite(rc, in_file(path_, message));
    }
    sqlite3_extended_result_codes(db, 1);
    // A quoted name that is no column must fail, never read as a string literal.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // Every file is read as untrusted data: a downloaded repository database is one. Its
    // schema may call no function that is not harmless, and no value, row or schema
    // statement may grow past what real metadata holds, so that a tiny file cannot make
    // huge values (see untrusted_schema_fault for what the limits leave).
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxStatementBytes);
    // Pages are read through a read-only mapping instead of a read call per page.
    sqlite3_exec(db, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    db_ = db;
    return db_;
}

// A pooled statement is removed from the pool before it is returned, so no two leases ever share
// one; a second concurrent read of the same SQL prepares its own.
sqlite3_stmt* Connection::take_statement(const std::string& sql) {
    std::lock_guard lock(mutex_);
    if (auto it = idle_statements_.find(sql); it != idle_statements_.end()) {
        sqlite3_stmt* statement = it->second;
        idle_statements_.erase(it);
        return statement;
    }
    sqlite3* db = handle();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        raise_sqlite(rc, in_file(path_, message));
    }
    return statement;
}

void Connection::give_back(const std::string& sql, sqlite3_stmt* statement) {
    std::lock_guard lock(mutex_);
    idle_statements_.emplace(sql, statement);
}

// A limit of 0 reads every row.
std::vector<Row> Connection::rows(const std::string& sql, const std::vector<Value>& params,
                                  std::size_t limit) {
    return read_rows(sql, params, limit, nullptr);
}

std::vector<Row> Connection::read_rows(const std::string& sql, const std::vector<Value>& params,
                                       std::size_t limit, const Select* sparse) {
    Lease lease(*this, sql);
    sqlite3_stmt* statement = lease.get();
    // SQLite numbers parameters from 1.
    for (size_t i = 0; i < params.size(); ++i) {
        const int rc = bind_value(statement, static_cast<int>(i + 1), params[i]);
        if (rc != SQLITE_OK) raise_sqlite(rc, in_file(path_, sqlite3_errstr(rc)));
    }
    std::vector<Row> result;
    const int width = sqlite3_column_count(statement);
    // A sparse read puts each column it reads where the table declares it.
    std::vector<std::size_t> places;
    // places[i] is the declared position of result column i. Sparse rows are table-wide, with
    // unread columns left default-constructed.
    if (sparse) {
        for (const auto& column : sparse->columns)
            places.push_back(sparse->table->index_of(column));
    }
    while (true) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW)
            raise_sqlite(rc, in_file(path_, sqlite3_errmsg(sqlite3_db_handle(statement))));
        Row row;
        if (sparse) {
            row.resize(sparse->table->columns.size());
            for (int i = 0; i < width; ++i) row[places[i]] = column_value(statement, i);
        } else {
            row.reserve(width);
            for (int i = 0; i < width; ++i) row.push_back(column_value(statement, i));
        }
        result.push_back(std::move(row));
        // Stops stepping once limit rows are in; the Lease resets the statement on return.
        if (limit && result.size() >= limit) break;
    }
    return result;
}

std::vector<Row> Connection::selected_rows(const Select& select, bool first_only,
                                           std::size_t limit) {
    return read_rows(select_sql(select, first_only), operands(select), limit,
                     select.sparse ? &select : nullptr);
}

// Only when select.table_rows() holds are rows that repeat an earlier row's key columns dropped.
std::vector<Row> Connection::all(const Select& select) {
    auto found = selected_rows(select, false, 0);
    if (!select.table_rows()) return found;
    return unique_by_key(std::move(found), select.table->key_positions());
}

std::optional<Row> Connection::first(const Select& select) {
    auto found = selected_rows(select, true, 1);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// Asks for two rows, so a second match shows up without reading the rest.
std::optional<Row> Connection::one_or_none(const Select& select) {
    auto found = selected_rows(select, false, 2);
    if (found.size() > 1)
        throw MultipleResultsFound("Multiple rows were found when one or none was required");
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// Bytes are summed only for positive totals and truncated to whole numbers; no result row gives an
// all-zero StoredSize.
StoredSize Connection::stored_size(const Select& select) {
    const auto found = rows(stored_size_sql(select), operands(select));
    StoredSize size;
    if (found.empty()) return size;
    size.rows = as_integer(found.front().front()).value_or(0);
    for (std::size_t i = 1; i < found.front().size(); ++i) {
        // total() gives a REAL, so that no sum overflows.
        const auto* bytes = std::get_if<double>(&found.front()[i]);
        if (bytes && *bytes > 0) size.value_bytes += static_cast<std::uint64_t>(*bytes);
    }
    return size;
}

std::int64_t Connection::count(const Select& select) {
    const auto found = rows(count_sql(select), operands(select));
    return found.empty() ? 0 : as_integer(found.front().front()).value_or(0);
}

// Names beginning with sqlite_, in any letter case, are looked up in sqlite_master with a
// statement; all others go through SQLite's in-memory schema.
bool Connection::has_table(const std::string& table_name) {
    // The schema's own tables are no rows of sqlite_master, so the lookup below would
    // wrongly find them.
    if (table_name.size() >= 7 && sqlite3_strnicmp(table_name.c_str(), "sqlite_", 7) == 0) {
        // Static, so the pool sees the same SQL text on every call and reuses one prepared
        // statement.
        static const std::string sql =
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE";
        return !rows(sql, {Value(table_name)}, 1).empty();
    }
    // Answered from the schema SQLite keeps in memory (views do not count), without a
    // statement: the audit asks before nearly every query.
    std::lock_guard lock(mutex_);
    sqlite3* db = handle();
    const int rc = sqlite3_table_column_metadata(db, "main", table_name.c_str(), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr);
    // With no column name given, OK means a table of that name exists and SQLITE_ERROR means none
    // does; any other code is a real failure.
    if (rc == SQLITE_OK) return true;
    if (rc == SQLITE_ERROR) return false;
    raise_sqlite(rc, in_file(path_, sqlite3_errmsg(db)));
}

// When a transaction is already open, autocommit is off and nothing is begun. owner_ then stays
// null, so only the object that began the transaction ever commits it.
ReadTransaction::ReadTransaction(Connection& connection) {
    std::lock_guard lock(connection.mutex_);
    sqlite3* db = connection.handle();
    if (!sqlite3_get_autocommit(db)) return;
    if (const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        raise_sqlite(rc, in_file(connection.path(), sqlite3_errmsg(db)));
    owner_ = &connection;
}

ReadTransaction::~ReadTransaction() {
    if (!owner_) return;
    std::lock_guard lock(owner_->mutex_);
    // Nothing was written, so ending the transaction cannot lose anything.
    (void)sqlite3_exec(owner_->db_, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace vorn::runtime::sql
