/*
 * Declares the "recommends" table as the six shared dependency columns; the static is built on the
 * first call and then reused.
 */
#include "vorn/migration_audit/datastruct/model/core_advises.hpp"

namespace vorn::core_advises {

const runtime::sql::Table& CoreAdvises::declaration() {
    static const runtime::sql::Table table{"recommends", dependency_columns::dependency_columns()};
    return table;
}

}  // namespace vorn::core_advises
