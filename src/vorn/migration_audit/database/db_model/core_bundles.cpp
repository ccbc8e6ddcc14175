/*
 * Declares the "packages" table behind CoreBundles rows: its name and twenty-six columns.
 */
#include "vorn/migration_audit/database/db_model/core_bundles.hpp"

namespace vorn::core_bundles {

namespace {
using runtime::sql::Column;
using runtime::sql::ColumnType;
}  // namespace

// Returns a function-local static that is built once, on first use. Every call returns the same
// object, so SqliteBase::operator== can compare rows of this class by the table's address before
// it falls back to matching columns by name.
const runtime::sql::Table& CoreBundles::declaration() {
    // The column order is the row layout. Whole-row reads fill values in this order, and each
    // VORN_*_COLUMN position in the header indexes into it, so pkgKey is position 0 and
    // checksum_type is position 25. Inserting or reordering a column here shifts every accessor
    // after it.
    static const runtime::sql::Table table{
        "packages",
        {
            Column{"pkgKey", ColumnType::Integer, true, false},
            Column{"pkgId", ColumnType::Text, false, true},
            Column{"name", ColumnType::Text, false, true},
            Column{"arch", ColumnType::Text, false, false},
            Column{"version", ColumnType::Text, false, false},
            Column{"epoch", ColumnType::Text, false, false},
            Column{"release", ColumnType::Text, false, false},
            Column{"summary", ColumnType::Text, false, false},
            Column{"description", ColumnType::Text, false, false},
            Column{"url", ColumnType::Text, false, false},
            Column{"time_file", ColumnType::Integer, false, false},
            Column{"time_build", ColumnType::Integer, false, false},
            Column{"rpm_license", ColumnType::Text, false, false},
            Column{"rpm_vendor", ColumnType::Text, false, false},
            Column{"rpm_group", ColumnType::Text, false, false},
            Column{"rpm_buildhost", ColumnType::Text, false, false},
            Column{"rpm_sourcerpm", ColumnType::Text, false, false},
            Column{"rpm_header_start", ColumnType::Integer, false, false},
            Column{"rpm_header_end", ColumnType::Integer, false, false},
            Column{"rpm_packager", ColumnType::Text, false, false},
            Column{"size_package", ColumnType::Integer, false, false},
            Column{"size_installed", ColumnType::Integer, false, false},
            Column{"size_archive", ColumnType::Integer, false, false},
            Column{"location_href", ColumnType::Text, false, false},
            Column{"location_base", ColumnType::Text, false, false},
            Column{"checksum_type", ColumnType::Text, false, false},
        },
    };
    return table;
}

}  // namespace vorn::core_bundles
