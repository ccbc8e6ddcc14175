/*
 * Declares the "obsoletes" table as the six shared dependency columns; the static is built on the
 * first call and then reused.
 */
#include "vorn/migration_audit/datastruct/model/core_supersedes.hpp"

namespace vorn::core_supersedes {

const runtime::sql::Table& CoreSupersedes::declaration() {
    static const runtime::sql::Table table{"obsoletes", dependency_columns::dependency_columns()};
    return table;
}

}  // namespace vorn::core_supersedes
