/*
 * Declares the "supplements" table as the six shared dependency columns; the static is built on
 * the first call and then reused.
 */
#include "vorn/migration_audit/datastruct/model/core_extras.hpp"

namespace vorn::core_extras {

const runtime::sql::Table& CoreExtras::declaration() {
    static const runtime::sql::Table table{"supplements", dependency_columns::dependency_columns()};
    return table;
}

}  // namespace vorn::core_extras
