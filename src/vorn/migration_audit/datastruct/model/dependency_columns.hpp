#pragma once
// The six columns that every dependency table of a primary database shares ("requires",
// "recommends", "obsoletes", "conflicts", "supplements"), all part of the key.
#include <vector>

#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::dependency_columns {

inline std::vector<runtime::sql::Column> dependency_columns() {
    using runtime::sql::ColumnType;
    return {
        {"pkgKey", ColumnType::Integer, true}, {"name", ColumnType::Text, true},
        {"flags", ColumnType::Text, true},     {"epoch", ColumnType::Text, true},
        {"version", ColumnType::Text, true},   {"release", ColumnType::Text, true},
    };
}

}  // namespace vorn::dependency_columns

// Read access to the six shared columns, at their declared positions.
#define VORN_DEPENDENCY_COLUMNS    \
    VORN_INTEGER_COLUMN(0, pkgKey) \
    VORN_TEXT_COLUMN(1, name)      \
    VORN_TEXT_COLUMN(2, flags)     \
    VORN_TEXT_COLUMN(3, epoch)     \
    VORN_TEXT_COLUMN(4, version)   \
    VORN_TEXT_COLUMN(5, release)
