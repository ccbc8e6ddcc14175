#pragma once
// A primary database made by hand, for the cases that a real repository cannot show.
#include <string>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_fixture.hpp"

namespace vorn::testkit {

// The "provides" and "packages" tables of a primary database, filled by `rows`.
inline std::string handmade_primary(const TempDir& dir, const std::string& rows) {
    const std::string db = (dir / "primary.sqlite").string();
    make_db(db,
            "CREATE TABLE provides (name TEXT, flags TEXT, epoch TEXT, version TEXT, release TEXT,"
            " pkgKey INTEGER);"
            "CREATE TABLE packages (pkgKey INTEGER PRIMARY KEY, pkgId TEXT, name TEXT, arch TEXT,"
            " version TEXT, epoch TEXT, release TEXT, location_href TEXT);" +
                rows);
    return db;
}

}  // namespace vorn::testkit
