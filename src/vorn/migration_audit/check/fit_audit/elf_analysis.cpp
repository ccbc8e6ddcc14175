// The shared-library and symbol analysis: one record per library that an ELF file of the
// item needs, carrying the knowledge base's interface differences of the functions that
// the file really calls.
#include <algorithm>
#include <filesystem>

#include "vorn/migration_audit/check/fit_audit.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/datastruct/linkname_record.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/sql_rows.hpp"

namespace vorn::fit_audit {

using logs::LOG;
using runtime::Json;
using shared_trait::shared_trait;

namespace {
constexpr const char* kExternalInterface = "elf_external_interface";

std::string text_or_empty(const Json& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->get<std::string>();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

// For each ELF file, gathers all of its symbols and builds one record per required library that no
// other item supplies. Each record carries the knowledge base's differences for the functions the
// file calls.
std::vector<NestedReliantRecord> FitAudit::_analyse_elf_file(
    const PkgHarvestRecord& software_info, const std::vector<std::string>& legacy_packages) const {
    std::vector<NestedReliantRecord> result;
    Json external_interfaces = Json::array();
    const Json& so_requires = software_info.so_requires();
    for (const Json& elf : software_info.symbols()) {
        const std::string elf_name = elf.at("elf_name").get<std::string>();
        const Json& elf_symbol = elf.at("elf_symbol");
        for (const Json& symbol : elf_symbol) external_interfaces.push_back(symbol);
        for (const Json& lib : elf.at("require_so")) {
            const std::string lib_name = lib.get<std::string>();
            const std::string src_provider = text_or_empty(so_requires, lib_name);
            // Another item of the business software brings it along.
            if (!src_provider.empty() && contains(legacy_packages, src_provider)) continue;
            const LibDepInfo info = _search_lib_dep_info(lib_name);
            NestedReliantRecord dependent(
                {.name = lib_name,
                 .dep_type = "elf",
                 .dep_from = std::filesystem::path(elf_name).filename().string(),
                 .target_package = utils::add_rpm_after_package_name(info.target_package),
                 .src_package = utils::add_rpm_after_package_name(src_provider)});
            _get_different_extra_interface(lib_name, dependent, elf_symbol, info.rows);
            result.push_back(std::move(dependent));
        }
    }
    // One extra row is added, ["elf_external_interface", symbols...], holding the symbols of all
    // ELF files in order. For example, files with 3 and 2 symbols give a row of 6 entries. The row
    // goes on the first record only, and is dropped when there are no records.
    if (!result.empty()) {
        Json entry = Json::array({kExternalInterface});
        for (const Json& symbol : external_interfaces) entry.push_back(symbol);
        result.front().c_interface.push_back(std::move(entry));
    }
    return result;
}

// Each difference entry becomes a JSON array row. When the knowledge base gives no source or
// destination package, each is looked up by the library's file name in the source or destination
// distribution.
LibDepInfo FitAudit::_search_lib_dep_info(const std::string& lib_name) const {
    const auto [found, abi_diff] = db_handler->search_abi_diff(lib_name);
    LibDepInfo info{abi_diff.src_package, abi_diff.target_package, Json::array()};
    for (const auto& entry : abi_diff.diff_entries) {
        Json row = Json::array();
        for (const auto& value : entry) row.push_back(runtime::sql::to_json(value));
        info.rows.push_back(std::move(row));
    }
    if (info.src_package.empty()) {
        info.src_package =
            HostStoreBroker::search_software_by_file(lib_name, shared_trait.src_os_name).second;
    }
    if (info.target_package.empty()) {
        info.target_package =
            HostStoreBroker::search_software_by_file(lib_name, shared_trait.target_os_name).second;
    }
    return info;
}

void FitAudit::_get_different_extra_interface(const std::string& lib_name,
                                              NestedReliantRecord& dependent,
                                              const Json& elf_symbol,
                                              const Json& different_interface) {
    // An empty difference list appends nothing to the record.
    if (different_interface.empty()) {
        LOG.debug("%s has no different interface", lib_name);
        return;
    }
    for (const Json& row : different_interface) {
        // Column 0 holds the row's kind and column 2 the function name. "added" rows are dropped,
        // and a non-empty row shorter than three columns throws at at(2).
        if (row.empty()) continue;
        if (row.at(0) == "added") continue;
        const Json& function_name = row.at(2);
        // Archives collected with a newer nm carry versioned names; the knowledge base
        // names bare functions.
        const bool called = std::any_of(elf_symbol.begin(), elf_symbol.end(), [&](const Json& s) {
            // Non-text symbols or names never match. A row is kept only when some symbol's bare
            // name equals its function name.
            return s.is_string() && function_name.is_string() &&
                   linkname_record::bare_symbol_name(s.get<std::string>()) ==
                       function_name.get<std::string>();
        });
        if (!called) continue;
        dependent.c_interface.push_back(row);
    }
}

}  // namespace vorn::fit_audit
