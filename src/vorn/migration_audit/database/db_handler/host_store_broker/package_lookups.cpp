// The facade's package lookups: which package of the source or the destination
// distribution provides a file, a require, a command, a Python version or module, or
// carries a short name.
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_core_bundles_access.hpp"
#include "vorn/migration_audit/database/db_base_operate/table_tool_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/binpkg_bundle_label_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"
#include "vorn/migration_audit/database/db_data_operate/script_release_record_access.hpp"
#include "vorn/migration_audit/database/db_data_operate/script_unit_record_access.hpp"
#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"
#include "vorn/migration_audit/database/db_handler/host_store_broker/distribution_choice.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::host_store_broker {

using detail::checked;
using detail::choose_side;
using detail::Side;
using pkg_record_access::PkgRecordAccess;
using shared_trait::shared_trait;

namespace {

// Found simply means a non-empty name, and the name is returned unchanged.
PackageAnswer answer(std::string software) {
    const bool found = !software.empty();
    return {found, std::move(software)};
}

}  // namespace

// Static and independent of the facade's paths; an unsupported os_name gives (false, "") before
// anything is read.
PackageAnswer HostStoreBroker::search_software_by_file(const std::string& file_name,
                                                       const std::string& os_name) {
    const auto side = choose_side(os_name);
    if (!side) return {false, ""};
    // The run-wide paths, not the facade's: this lookup needs no check().
    const std::string& db_path = *side == Side::Source ? shared_trait.src_os_primary_path
                                                       : shared_trait.target_os_primary_path;
    return answer(binpkg_bundle_label_access::RpmPackageNameOp::search_package_name_by_file(
        db_path, file_name));
}

// Static and without facade state: os_name goes straight to PkgRecordAccess, so it is not tested
// against the run's two names.
std::pair<bool, std::vector<CandidateRecord>> HostStoreBroker::search_software_by_require(
    const std::string& require_name, const std::string& symbol, const std::string& os_name) {
    const PkgRecordAccess access;
    const std::string arch = shared_trait.os_arch;
    // Any non-empty operator returns every provides row of the name with its version fields, found
    // when at least one row exists.
    if (!symbol.empty()) return access.get_software_data_from_provides(require_name, os_name, arch);
    std::string software_name = access.get_software_name_from_provides(require_name, os_name, arch);
    // rfind('/', 0) == 0 tests for a leading slash, so only a path such as "/usr/bin/sh" falls
    // back to file ownership, and only when no provider was found.
    if (software_name.empty() && require_name.rfind('/', 0) == 0) {
        software_name = access.get_software_name_from_files(require_name, os_name, arch);
    }
    const bool found = !software_name.empty();
    // Always a one-element list, even when nothing was found; its version fields hold "" rather
    // than no value, so to_json writes "" instead of null.
    return {found, {CandidateRecord{std::move(software_name), "", "", ""}}};
}

// Commands are looked up in the chosen side's SQLite file in the pair directory, not in the
// primary database.
PackageAnswer HostStoreBroker::search_software_by_cmd(const std::string& cmd,
                                                      const std::string& os_name) const {
    const auto side = choose_side(os_name);
    if (!side) return {false, ""};
    const std::string& db_path =
        checked(*side == Side::Source ? double_os_src_path : double_os_target_path);
    // decorate_software runs before answer, so found is decided on the decorated text.
    return answer(commons::decorate_software(
        table_tool_access::TableToolAccess(db_path).find_pkg_name_by_cmd(cmd)));
}

PackageAnswer HostStoreBroker::search_software_by_python_version(const std::string& python_version,
                                                                 const std::string& os_name) const {
    const auto side = choose_side(os_name);
    if (!side) return {false, ""};
    const std::string& primary_db_path =
        checked(*side == Side::Source ? src_os_primary_path : target_os_primary_path);
    return answer(
        script_release_record_access::PythonVersionDataOp::find_software_by_python_version(
            python_version, primary_db_path));
}

// Both paths go through checked before the query, so an absent filelists path throws even when
// provides rows would make reading filelists unnecessary.
PackageAnswer HostStoreBroker::search_software_by_python_module(const std::string& module,
                                                                const std::string& os_name) const {
    const auto side = choose_side(os_name);
    if (!side) return {false, ""};
    const bool source = *side == Side::Source;
    const std::string& primary_db_path =
        checked(source ? src_os_primary_path : target_os_primary_path);
    const std::string& filelists_db_path =
        checked(source ? src_os_filelists_path : target_os_filelists_path);
    return answer(script_unit_record_access::PythonModuleDataOp::find_software_by_python_module(
        module, primary_db_path, filelists_db_path));
}

// Unlike the other lookups, the location is returned without decorate_software and is only
// stripped of "Packages/".
PackageAnswer HostStoreBroker::search_software_by_shortname(const std::string& shortname,
                                                            const std::string& os_name) const {
    const auto side = choose_side(os_name);
    if (!side) return {false, ""};
    const std::string& db_path =
        checked(*side == Side::Source ? src_os_primary_path : target_os_primary_path);
    const std::string location_href = table_core_bundles_access::TableCoreBundlesAccess(db_path)
                                          .find_location_href_by_name(shortname)
                                          .value_or("");
    // Found is decided on the stored location, before "Packages/" goes.
    if (location_href.empty()) return {false, ""};
    return {true, runtime::replace_all(location_href, "Packages/", "")};
}

}  // namespace vorn::host_store_broker
