/*
 * Declares the "provides" table behind CoreOffers rows, with six columns in accessor order.
 */
#include "vorn/migration_audit/database/db_model/core_offers.hpp"

namespace vorn::core_offers {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

const runtime::sql::Table& CoreOffers::declaration() {
    // The column order must match the positions in core_offers.hpp: pkgKey at 0 through release at
    // 5.
    static const runtime::sql::Table table{
        "provides",
        {
            Column{"pkgKey", ColumnType::Integer, true, false},
            Column{"name", ColumnType::Text, true, false},
            Column{"flags", ColumnType::Text, true, false},
            Column{"epoch", ColumnType::Text, true, false},
            Column{"version", ColumnType::Text, true, false},
            Column{"release", ColumnType::Text, true, false},
        },
    };
    return table;
}

}  // namespace vorn::core_offers
