#pragma once
// The installed-package collection of the upgrade check: every installed package with its
// information fields, files, provides (with the versions they provide), requires with the
// installed packages that satisfy them, conflicts, and the require and provide links
// between the packages; written as a collection archive.
#include <cstddef>

#include "vorn/migration_audit/collect/pkg_harvest.hpp"

namespace vorn::migration_audit_harvest {

class MigrationAuditHarvest : public pkg_harvest::PkgHarvest {
  public:
    MigrationAuditHarvest();

    void collect() override;

    // Steps of collect(), in its order.
    void _install_rpm_packages();
    void _get_all_rpms();
    void _get_rpm_info();
    void _get_files();
    void _get_binpkg_offers();
    void _get_rpm_conflicts();

    // Package names per package-manager run of the batched queries.
    std::size_t max_slice = 200;
};

}  // namespace vorn::migration_audit_harvest
