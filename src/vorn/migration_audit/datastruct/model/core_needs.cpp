#include "vorn/migration_audit/datastruct/model/core_needs.hpp"

namespace vorn::core_needs {

const runtime::sql::Table& CoreNeeds::declaration() {
    using runtime::sql::Column;
    using runtime::sql::ColumnType;
    static const runtime::sql::Table table{
        "requires",
        {
            Column{"pkgKey", ColumnType::Integer, true},
            Column{"name", ColumnType::Text, true},
            Column{"flags", ColumnType::Text, true},
            Column{"epoch", ColumnType::Text, true},
            Column{"version", ColumnType::Text, true},
            Column{"release", ColumnType::Text, true},
            Column{"pre", ColumnType::Boolean, true, false, std::int64_t{0}},
        },
    };
    return table;
}

}  // namespace vorn::core_needs
