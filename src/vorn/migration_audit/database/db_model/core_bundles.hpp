/*
 * Maps a row of a repository's "packages" table to typed accessors, one per column, each reading
 * the value at the position given to its macro.
 */
#pragma once
#include "vorn/migration_audit/database/db_model/root_store_schema.hpp"

namespace vorn::core_bundles {

// Declared first because the BaseModel alias names DeclarativeBase<CoreBundles> before the class
// is complete.
class CoreBundles;
using BaseModel = root_store_schema::DeclarativeBase<CoreBundles>;

// A row of the "packages" table of a repository primary database.
class CoreBundles : public BaseModel {
    // Adds the default constructor, the declaration() that the .cpp defines, and the private
    // values constructor that from_values and from_rows reach through friendship. The macro ends
    // in public, so the accessors below are public.
    VORN_ROW_CLASS(CoreBundles)
    VORN_INTEGER_COLUMN(0, pkgKey)
    VORN_TEXT_COLUMN(1, pkgId)
    VORN_TEXT_COLUMN(2, name)
    VORN_TEXT_COLUMN(3, arch)
    VORN_TEXT_COLUMN(4, version)
    VORN_TEXT_COLUMN(5, epoch)
    VORN_TEXT_COLUMN(6, release)
    VORN_TEXT_COLUMN(7, summary)
    VORN_TEXT_COLUMN(8, description)
    VORN_TEXT_COLUMN(9, url)
    VORN_INTEGER_COLUMN(10, time_file)
    VORN_INTEGER_COLUMN(11, time_build)
    VORN_TEXT_COLUMN(12, rpm_license)
    VORN_TEXT_COLUMN(13, rpm_vendor)
    VORN_TEXT_COLUMN(14, rpm_group)
    VORN_TEXT_COLUMN(15, rpm_buildhost)
    VORN_TEXT_COLUMN(16, rpm_sourcerpm)
    VORN_INTEGER_COLUMN(17, rpm_header_start)
    VORN_INTEGER_COLUMN(18, rpm_header_end)
    VORN_TEXT_COLUMN(19, rpm_packager)
    VORN_INTEGER_COLUMN(20, size_package)
    VORN_INTEGER_COLUMN(21, size_installed)
    VORN_INTEGER_COLUMN(22, size_archive)
    VORN_TEXT_COLUMN(23, location_href)
    VORN_TEXT_COLUMN(24, location_base)
    VORN_TEXT_COLUMN(25, checksum_type)
};

}  // namespace vorn::core_bundles
