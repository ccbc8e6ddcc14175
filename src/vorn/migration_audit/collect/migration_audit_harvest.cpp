/*
 * Collects the whole system's rpm package data for the migration audit. collect() first installs
 * the tools the later stages need, so that they appear in the package list. It then takes rpm -qa,
 * creates one record per name and fills the records with rpm -qi information, file lists,
 * provides, requires, conflicts and required packages. Provides also build binpkg_offers, an index
 * from each provided name to its providers. The information step must precede the provides step,
 * because unversioned provides take their version from the collected Epoch, Version and Release.
 */
#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"

#include <algorithm>
#include <unordered_set>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/rpm_version.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::migration_audit_harvest {

namespace {

using command::Command;
using logs::LOG;
using pkg_harvest::Json;
using pkg_harvest::PkgHarvestRecord;

// The tools the later upgrade stages need, installed before the package list is taken
// so that they are part of it.
const std::vector<std::string> kToolPackages = {"yum-utils", "efibootmgr", "net-tools",
                                                "rsync",     "createrepo", "yum-priorities"};

// The text of an information field, "" when the package has none.
std::string info_text(const Json& pkg_info, const char* key) {
    // A field that is missing or not a string gives "".
    const auto it = pkg_info.find(key);
    return it != pkg_info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

MigrationAuditHarvest::MigrationAuditHarvest() : PkgHarvest(configs::MIGRATION_AUDIT_HARVEST) {}

void MigrationAuditHarvest::collect() {
    _install_rpm_packages();
    _get_all_rpms();
    LOG.info("start collect info for " + std::to_string(pkg_harvest_result.size()) + " items ...");
    _get_rpm_info();
    _get_files();
    _get_binpkg_offers();
    _get_rpm_requires();
    _get_rpm_conflicts();
    _get_require_pkg();
    _set_provide_pkg();
    _save_result();
}

void MigrationAuditHarvest::_install_rpm_packages() {
    LOG.info("install packages ...");
    for (const std::string& package : kToolPackages)
        Command::run_single_cmd({"yum", "install", "-y", package});
}

void MigrationAuditHarvest::_get_all_rpms() {
    LOG.info("collect all rpm packages in current system ...");
    // The package manager's order, each name once.
    std::unordered_set<std::string> seen;
    // Clearing first keeps a repeated call from listing packages twice.
    rpm_list.clear();
    for (const std::string& piece : runtime::split(Command::run_single_cmd({"rpm", "-qa"}), "\n")) {
        std::string name = runtime::strip(piece);
        if (!name.empty() && seen.insert(name).second) rpm_list.push_back(std::move(name));
    }
    // Each name gets a fresh record; the later steps look records up by these names.
    for (const std::string& name : rpm_list)
        pkg_harvest_result.insert_or_assign(name, PkgHarvestRecord(name));
}

void MigrationAuditHarvest::_get_rpm_info() {
    LOG.info("collect rpm info ...");
    for (auto& [name, lines] : _run_rpm_cmd({"-qi"}, max_slice)) {
        Json pkg_info = Json::object();
        // Each "Key : Value" line is split at its first colon, so a value containing colons stays
        // whole; for example, "Summary : a: b" stores "a: b". Lines without a colon are skipped,
        // and a repeated key keeps its last value.
        for (const std::string& raw : lines) {
            const std::string line = runtime::strip(raw);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            pkg_info[runtime::strip(line.substr(0, colon))] =
                runtime::strip(line.substr(colon + 1));
        }
        pkg_harvest_result.at(name).add_pkg_info(std::move(pkg_info));
    }
}

void MigrationAuditHarvest::_get_files() {
    LOG.info("collect files ...");
    for (auto& [name, lines] : _run_rpm_cmd({"-ql"}, max_slice))
        pkg_harvest_result.at(name).add_files(lines);
}

void MigrationAuditHarvest::_get_binpkg_offers() {
    LOG.info("collect binpkg offers ...");
    // Each provide becomes an offer under its name. A versioned provide such as "libfoo.so.1 =
    // 1.2" keeps its own version. An unversioned one takes the package's Epoch, Version and
    // Release, which is why _get_rpm_info must have run.
    for (auto& [name, lines] : _run_rpm_cmd({"-q", "--provides"}, max_slice)) {
        PkgHarvestRecord& record = pkg_harvest_result.at(name);
        record.add_binpkg_offers(lines);
        const Json& pkg_info = record.pkg_info();
        for (const std::string& line : lines) {
            pkg_harvest::BinpkgOffers offer;
            offer.rpm_name = name;
            const pkg_harvest::RequireParts parts = split_require(line);
            if (parts.symbol) {
                offer.version = parts.version;
            } else {
                offer.version = runtime::VersionMap::from_fields(info_text(pkg_info, "Epoch"),
                                                                 info_text(pkg_info, "Version"),
                                                                 info_text(pkg_info, "Release"))
                                    .to_json_with_written();
            }
            // Several packages that provide the same name are all appended to that name's list.
            binpkg_offers.try_emplace(parts.name, {}).push_back(std::move(offer));
        }
    }
}

void MigrationAuditHarvest::_get_rpm_conflicts() {
    LOG.info("collect rpm conflicts ...");
    for (auto& [name, lines] : _run_rpm_cmd({"-q", "--conflicts"}, max_slice)) {
        pkg_harvest_result.at(name).add_rpm_conflicts(lines);
    }
}

}  // namespace vorn::migration_audit_harvest
