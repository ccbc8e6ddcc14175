/*
 * Runs the business-software compatibility check for one collected archive. The constructor binds
 * the local knowledge-base handler, validates the run identifier that names the output directory
 * and loads the Python standard-library module list. run then verifies the knowledge base and
 * passes each collected item through the ELF, RPM-require and Python-import analyses. It writes
 * one JSON report per item and keeps each item's incompatibility verdict, then hands all verdicts
 * to _write_relationship.
 */
#include "vorn/migration_audit/check/fit_audit.hpp"

#include <filesystem>
#include <utility>

#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/datastruct/digest_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_kinship.hpp"
#include "vorn/migration_audit/pkg_scan/analysers/script_usage_scanner.hpp"
#include "vorn/migration_audit/pkg_scan/pkg_scan.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/clock.hpp"
#include "vorn/runtime/makedirs.hpp"
#include "vorn/runtime/text.hpp"
#include "vorn/runtime/uuid.hpp"

namespace vorn::fit_audit {

namespace fs = std::filesystem;
using logs::LOG;
using store_broker_relay::StoreBrokerRelay;

namespace {
// The identifier comes from the collection's base_info.json, possibly from another
// server's archive: it must not lead the reports out of the run's directory.
std::string checked_run_identifier(const std::string& uuid) {
    // Anything that fails is_uuid_text is rejected before it is joined into output_path.
    if (!runtime::is_uuid_text(uuid)) {
        throw BaseCustomException("invalid run identifier: " + uuid);
    }
    return uuid;
}
}  // namespace

// Members start in their declaration order, and job_id reads this->src_base_info, which must
// already hold the moved value. The parameter of the same name has been moved from. output_path in
// turn needs job_id, so reordering these member declarations in the header breaks the constructor.
FitAudit::FitAudit(std::string relationship_files, PkgHarvestMap src_collect_results,
                   HarvestKindRecord src_base_info)
    : db_handler(
          &store_broker_relay::store_broker_relay.get_db_handler_obj(StoreBrokerRelay::local_db)),
      relationship_files(std::move(relationship_files)),
      src_collect_results(std::move(src_collect_results)),
      src_base_info(std::move(src_base_info)),
      job_id(checked_run_identifier(this->src_base_info.uuid())),
      output_path(runtime::path_join(configs::OUTPUT_DIR, configs::MIGRATION_AUDIT, job_id)),
      python_std_import(script_usage_scanner::PythonImport::load_stdlib()) {}

void FitAudit::run() {
    db_handler->check();
    // The full list of item names is gathered first, so every item's analysis recognises
    // dependencies supplied by any other item, including items later in the collection.
    std::vector<std::string> legacy_packages;
    legacy_packages.reserve(src_collect_results.size());
    for (const auto& [software_name, software_info] : src_collect_results) {
        legacy_packages.push_back(software_name);
    }
    const std::string report_path = runtime::path_join(output_path, "software_report");
    if (!fs::exists(report_path)) runtime::makedirs(report_path, configs::DIR_MODE, true);

    VerdictMap software_uncompatible;
    for (const auto& [software_name, software_info] : src_collect_results) {
        LOG.info("analyse compatibility for %s", software_name);
        const double start_time = runtime::wall_clock_seconds();
        std::vector<NestedReliantRecord> sub_item_depends =
            _analyse_elf_file(software_info, legacy_packages);
        // The records of an item are concatenated in a fixed order: ELF libraries, then RPM
        // requires, then Python imports.
        for (auto& record : _analyse_rpm_require(software_info, legacy_packages)) {
            sub_item_depends.push_back(std::move(record));
        }
        for (auto& record : _analyse_python_import(software_info)) {
            sub_item_depends.push_back(std::move(record));
        }
        digest_record::DigestRecord digest_record;
        auto translate_data = pkg_scan::PkgScan::gen_package_data(sub_item_depends, software_name);
        digest_record.add_package_data(std::move(translate_data), software_name, start_time);
        // The verdict is kept per item name in collection order, for marking the relationship
        // copies afterwards.
        software_uncompatible.insert_or_assign(software_name,
                                               digest_record.is_software_uncompatible());
        const std::string software_report_path =
            runtime::path_join(report_path, pkg_kinship::relationship_file_name(software_name));
        utils::save_data_to_json_file(software_report_path, digest_record.to_json());
        LOG.info("The results for %s are saved: %s", software_name, software_report_path);
    }
    // Relationship copies are written only after every item has a report. An exception in any item
    // skips them and leaves the earlier reports on disk.
    _write_relationship(software_uncompatible);
    LOG.info("Check finished!");
}

}  // namespace vorn::fit_audit
