/*
 * Declares the "conflicts" table as the six shared dependency columns; the static is built on the
 * first call and then reused.
 */
#include "vorn/migration_audit/datastruct/model/core_clashes.hpp"

namespace vorn::core_clashes {

const runtime::sql::Table& CoreClashes::declaration() {
    static const runtime::sql::Table table{"conflicts", dependency_columns::dependency_columns()};
    return table;
}

}  // namespace vorn::core_clashes
