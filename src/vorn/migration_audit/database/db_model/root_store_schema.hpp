#pragma once
// The common base of every row class: a row holds the values of all its columns in
// declaration order, prints itself as one line of JSON and compares by class and values.
// DeclarativeBase<Row> is the per-row-class mapping base: it ties the class to its table
// declaration, so no two row classes share one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::root_store_schema {

namespace sql = runtime::sql;

class SqliteBase {
  public:
    virtual ~SqliteBase() = default;
    // Declared so that rows move (a declared destructor alone would make every move a copy).
    SqliteBase(const SqliteBase&) = default;
    SqliteBase(SqliteBase&&) noexcept = default;
    SqliteBase& operator=(const SqliteBase&) = default;
    SqliteBase& operator=(SqliteBase&&) noexcept = default;

    virtual const sql::Table& table() const = 0;

    // The column values keyed by column name, in declaration order.
    runtime::Json to_json() const;
    // One line of JSON, ASCII only: {"pkgKey": 1, "name": "bash", "flags": null}.
    std::string to_string() const;
    // Same row class (or one derived from it) and equal values in every column.
    bool operator==(const SqliteBase& other) const;
    bool operator!=(const SqliteBase& other) const { return !(*this == other); }

    const sql::Row& values() const { return values_; }
    const sql::Value& get(std::string_view column) const;
    // Changes the value in memory only; rows are never written back.
    void set(std::string_view column, sql::Value value);

  protected:
    SqliteBase() = default;
    explicit SqliteBase(sql::Row values) : values_(std::move(values)) {}
    virtual bool is_same_class(const SqliteBase& other) const = 0;

    std::optional<std::int64_t> integer_at(std::size_t position) const {
        return sql::as_integer(values_.at(position));
    }
    std::optional<std::string> text_at(std::size_t position) const {
        return sql::as_text(values_.at(position));
    }

  private:
    sql::Row values_;
};

// The mapping base of one row class `Row`, which must provide
// `static const sql::Table& declaration()` listing its table name and columns.
template <class Row>
class DeclarativeBase : public SqliteBase {
  public:
    const sql::Table& table() const override { return Row::declaration(); }
    static const std::string& tablename() { return Row::declaration().name; }

    // A SELECT of this table, to be narrowed with filters.
    static sql::Select query() { return sql::Select(Row::declaration()); }

    // Rows from whole-row reads (every declared column, in declaration order).
    static Row from_values(sql::Row values) { return Row(std::move(values), 0); }
    static std::vector<Row> from_rows(std::vector<sql::Row> rows) {
        std::vector<Row> result;
        result.reserve(rows.size());
        for (auto& values : rows) result.push_back(Row(std::move(values), 0));
        return result;
    }

  protected:
    DeclarativeBase() = default;
    DeclarativeBase(sql::Row values, int) : SqliteBase(std::move(values)) {}
    bool is_same_class(const SqliteBase& other) const override {
        return dynamic_cast<const Row*>(&other) != nullptr;
    }
};

// Declares a row class's constructors for DeclarativeBase.
#define VORN_ROW_CLASS(Class)                                                         \
  public:                                                                             \
    Class() = default;                                                                \
    static const ::vorn::runtime::sql::Table& declaration();                          \
                                                                                      \
  private:                                                                            \
    friend class ::vorn::root_store_schema::DeclarativeBase<Class>;                   \
    Class(::vorn::runtime::sql::Row values, int) : BaseModel(std::move(values), 0) {} \
                                                                                      \
  public:

// Read access to a column by its name, at its declared position.
#define VORN_INTEGER_COLUMN(position, column)    \
    std::optional<std::int64_t> column() const { \
        return integer_at(position);             \
    }
#define VORN_TEXT_COLUMN(position, column)      \
    std::optional<std::string> column() const { \
        return text_at(position);               \
    }
// A column whose stored type varies (createrepo_c stores BOOLEAN as text): the raw value.
#define VORN_VALUE_COLUMN(position, column)             \
    const ::vorn::runtime::sql::Value& column() const { \
        return values().at(position);                   \
    }

}  // namespace vorn::root_store_schema
