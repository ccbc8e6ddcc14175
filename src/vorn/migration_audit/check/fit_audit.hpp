#pragma once
// The business-software compatibility check: judges every item of the compatibility
// collection against the destination distribution, writes one report per item and marks
// the incompatible packages in the user's relationship files.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/datastruct/nested_reliant_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/migration_audit/pkg_scan/analysers/binpkg_needs_scanner.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/ordered_map.hpp"

namespace vorn::fit_audit {

using binpkg_needs_scanner::BinpkgNeedsScanner;
using harvest_kind_record::HarvestKindRecord;
using host_store_broker::HostStoreBroker;
using nested_reliant_record::NestedReliantRecord;
using pkg_harvest_record::PkgHarvestMap;
using pkg_harvest_record::PkgHarvestRecord;

// Item name -> whether its report finds it incompatible, in collection order.
using VerdictMap = runtime::OrderedMap<bool>;

// (source package, destination package, interface-difference rows) of one library.
struct LibDepInfo {
    std::string src_package;
    std::string target_package;
    runtime::Json rows = runtime::Json::array();
};

class FitAudit {
  public:
    // Takes the registry's knowledge-base facade and loads the standard-library list;
    // touches no other file. The run identifier names the result directory, so one that
    // is not a uuid text raises BaseCustomException.
    FitAudit(std::string relationship_files, PkgHarvestMap src_collect_results,
             HarvestKindRecord src_base_info);

    // Appends to dependent.c_interface the rows (other than "added") about a function
    // that the ELF file calls.
    static void _get_different_extra_interface(const std::string& lib_name,
                                               NestedReliantRecord& dependent,
                                               const runtime::Json& elf_symbol,
                                               const runtime::Json& different_interface);

    // Verifies the knowledge base, writes one report per item, then the relationship
    // copies. Catches nothing: reports written before an error stay.
    void run();

    std::vector<NestedReliantRecord> _analyse_rpm_require(
        const PkgHarvestRecord& software_info,
        const std::vector<std::string>& legacy_packages) const;
    std::vector<NestedReliantRecord> _analyse_python_import(
        const PkgHarvestRecord& software_info) const;
    void _write_relationship(const VerdictMap& software_uncompatible) const;
    std::vector<std::string> _parse_relationship_files() const;
    std::vector<NestedReliantRecord> _analyse_elf_file(
        const PkgHarvestRecord& software_info,
        const std::vector<std::string>& legacy_packages) const;
    LibDepInfo _search_lib_dep_info(const std::string& lib_name) const;

    HostStoreBroker* db_handler;
    std::string relationship_files;
    PkgHarvestMap src_collect_results;
    HarvestKindRecord src_base_info;
    std::string job_id;
    std::string output_path;  // OUTPUT_DIR/migration-audit/<job_id>
    BinpkgNeedsScanner binpkg_needs_scanner;
    std::set<std::string> python_std_import;
};

}  // namespace vorn::fit_audit
