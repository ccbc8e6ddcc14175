#include "vorn/migration_audit/datastruct/model/core_advises.hpp"

namespace vorn::core_advises {

const runtime::sql::Table& CoreAdvises::declaration() {
    using runtime::sql::Column;
    using runtime::sql::ColumnType;
    static const runtime::sql::Table table{
        "recommends",
        {
            Column{"pkgKey", ColumnType::Integer, true},
            Column{"name", ColumnType::Text, true},
            Column{"flags", ColumnType::Text, true},
            Column{"epoch", ColumnType::Text, true},
            Column{"version", ColumnType::Text, true},
            Column{"release", ColumnType::Text, true},
        },
    };
    return table;
}

}  // namespace vorn::core_advises
