/*
 * Declares the "requires" table as the six shared dependency columns plus pre; the lambda builds
 * it once, on the first call.
 */
#include "vorn/migration_audit/datastruct/model/core_needs.hpp"

namespace vorn::core_needs {

const runtime::sql::Table& CoreNeeds::declaration() {
    static const runtime::sql::Table table = [] {
        runtime::sql::Table declared{"requires", dependency_columns::dependency_columns()};
        // Appended after the six shared columns, so pre sits at position 6, the position that
        // VORN_VALUE_COLUMN(6, pre) reads.
        declared.columns.push_back(
            {"pre", runtime::sql::ColumnType::Boolean, true, false, std::int64_t{0}});
        return declared;
    }();
    return table;
}

}  // namespace vorn::core_needs
