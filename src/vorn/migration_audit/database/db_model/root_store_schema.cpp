#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::root_store_schema {

runtime::Json SqliteBase::to_json() const {
    runtime::Json map = runtime::Json::object();
    const auto& columns = table().columns;
    for (std::size_t i = 0; i < values_.size() && i < columns.size(); ++i) {
        map[columns[i].name] = sql::to_json(values_[i]);
    }
    return map;
}

std::string SqliteBase::to_string() const {
    // The writer leaves DEL as it is; the text form escapes every byte outside ' '..'~'.
    return runtime::replace_all(runtime::dumps(to_json()), "\x7f", "\\u007f");
}

bool SqliteBase::operator==(const SqliteBase& other) const {
    if (!is_same_class(other)) return false;
    if (&table() == &other.table()) return values_ == other.values_;
    // A derived class with a declaration of its own: compare column by column name.
    const auto& columns = table().columns;
    const auto& other_columns = other.table().columns;
    if (columns.size() != other_columns.size() || values_.size() != other.values_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::size_t j = 0;
        while (j < other_columns.size() && other_columns[j].name != columns[i].name) ++j;
        if (j == other_columns.size() || values_[i] != other.values_[j]) return false;
    }
    return true;
}

const sql::Value& SqliteBase::get(std::string_view column) const {
    return values_.at(table().index_of(column));
}

void SqliteBase::set(std::string_view column, sql::Value value) {
    values_.at(table().index_of(column)) = std::move(value);
}

}  // namespace vorn::root_store_schema
