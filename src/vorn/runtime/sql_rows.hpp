#pragma once
// A thin row layer over libsqlite3, in place of an object-relational mapper: table
// declarations, SELECT statements built only from declared column names with every
// operand bound as a parameter, and a read-only connection that opens lazily and keeps
// its prepared statements for reuse.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vorn/runtime/json_text.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vorn::runtime::sql {

using Blob = std::vector<unsigned char>;
// One stored value, with the type SQLite holds it in: NULL, INTEGER, REAL, TEXT, BLOB.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using Row = std::vector<Value>;

inline bool is_null(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}
// The integer of an INTEGER value (a REAL is truncated); no value for NULL. TEXT and BLOB
// raise TypeError: the caller asked for a number where the file holds none.
std::optional<std::int64_t> as_integer(const Value& value);
// The text of a TEXT value, the decimal digits of an INTEGER, the shortest form of a REAL
// and the bytes of a BLOB; no value for NULL.
std::optional<std::string> as_text(const Value& value);
// Element 0 of every row as an integer, one entry per row; NULL gives `null_as`.
std::vector<std::int64_t> first_column_integers(const std::vector<Row>& rows,
                                                std::int64_t null_as = -1);
// NULL as null, numbers as numbers, TEXT as a string, BLOB as a string of its bytes.
Json to_json(const Value& value);

enum class ColumnType { Integer, Text, Boolean };

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    bool primary_key = false;
    bool index = false;
    Value default_value{};
};

// One table as the row classes declare it. Columns keep their declaration order; the
// primary-key columns together make a row's identity.
struct Table {
    std::string name;
    std::vector<Column> columns;

    // Position of a declared column; std::invalid_argument for a name not declared.
    std::size_t index_of(std::string_view column) const;
    std::vector<std::size_t> key_positions() const;
};

struct Filter {
    enum class Op { Equal, Like };
    std::string column;
    Op op = Op::Equal;
    Value operand;
};

// SELECT of one table: whole rows when `columns` is empty, else those columns in the
// given order; every filter must hold.
struct Select {
    const Table* table = nullptr;
    std::vector<std::string> columns;
    std::vector<Filter> filters;
    // The rows are table rows of which only `columns` were read (see reading).
    bool sparse = false;

    explicit Select(const Table& of) : table(&of) {}
    Select& only(std::vector<std::string> names);
    // Rows of the table's width in which only the named columns are read and every other
    // one holds NULL: a row class then answers for the columns its callers use without
    // the others (a package's description) being read. The names must hold the key
    // columns, so that the rows keep one row per identity as whole rows do.
    Select& reading(std::vector<std::string> names);
    Select& equal(std::string column, Value operand);
    Select& like(std::string column, std::string pattern);

    // Rows laid out as the table declares its columns: whole or sparse.
    bool table_rows() const { return columns.empty() || sparse; }
    // The columns the statement reads: `columns`, or every declared one.
    std::vector<std::string> read_columns() const;
};

// What the values of a selection's rows take as stored: how many rows there are and the
// bytes of the values of the columns it reads (text as its UTF-8 bytes, numbers as their
// decimal digits).
struct StoredSize {
    std::int64_t rows = 0;
    std::uint64_t value_bytes = 0;
};

// Errors of the database layer (the file is no database, a table or column is missing, a
// damaged file). They are not the system's own error type and pass callers unchanged.
class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    int code() const noexcept { return code_; }

  private:
    int code_;
};
// Failures in running a statement: a missing table or column, a file that cannot be opened.
class OperationalError : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};
// More than one row where at most one was asked for.
class MultipleResultsFound : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The SQL text of a statement: identifiers come from the table declaration only, operands
// are "?" placeholders in filter order.
std::string select_sql(const Select& select, bool first_only);
std::string count_sql(const Select& select);
std::string stored_size_sql(const Select& select);

// The largest value or row a connection reads. A real package description or one
// directory's file names in a file list is kilobytes long.
inline constexpr int kMaxValueBytes = 8 << 20;
// The longest statement, the schema's own among them (a real one is about a kilobyte).
inline constexpr int kMaxStatementBytes = 1 << 20;

// One read-only connection to a SQLite file, which is taken as untrusted data: no
// function of its schema runs unless SQLite deems it harmless, and values, rows and
// statements are bounded as above. The file is opened at the first statement, so making
// a connection never fails; statements may run from any thread.
class Connection {
  public:
    explicit Connection(std::string path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& path() const { return path_; }

    // Every row of the statement, up to `limit` rows when it is not zero.
    std::vector<Row> rows(const std::string& sql, const std::vector<Value>& params,
                          std::size_t limit = 0);
    // Whole rows keep one row per identity (the table's key columns), at its first place;
    // column selections and counts keep every stored row.
    std::vector<Row> all(const Select& select);
    std::optional<Row> first(const Select& select);
    // At most one row; MultipleResultsFound when the statement yields more.
    std::optional<Row> one_or_none(const Select& select);
    std::int64_t count(const Select& select);
    // Counted by SQLite without a value reaching memory here; it reads the values of the
    // selected columns once, and no other column's.
    StoredSize stored_size(const Select& select);
    bool has_table(const std::string& table_name);

  private:
    friend class ReadTransaction;
    class Lease;
    // The rows of the statement; those of a sparse selection laid out at its table's width.
    std::vector<Row> read_rows(const std::string& sql, const std::vector<Value>& params,
                               std::size_t limit, const Select* sparse);
    std::vector<Row> selected_rows(const Select& select, bool first_only, std::size_t limit);
    sqlite3* handle();
    sqlite3_stmt* take_statement(const std::string& sql);
    void give_back(const std::string& sql, sqlite3_stmt* statement);

    std::string path_;
    std::mutex mutex_;  // guards the lazy open and the statement pool
    sqlite3* db_ = nullptr;
    std::unordered_multimap<std::string, sqlite3_stmt*> idle_statements_;
};

// One read transaction on a connection for the scope's lifetime: a run of statements takes
// the file's shared lock once, instead of once per statement, and sees one state of the
// file. Inside a transaction that is already open it does nothing.
class ReadTransaction {
  public:
    explicit ReadTransaction(Connection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    Connection* owner_ = nullptr;  // null when the transaction was not ours to open
};

}  // namespace vorn::runtime::sql
