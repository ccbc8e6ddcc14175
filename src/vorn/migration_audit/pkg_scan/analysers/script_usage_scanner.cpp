/*
 * Turns Python scripts into dependency records. analyse gathers the non-standard top-level modules
 * of every script through PythonImport and merges them into one sorted set, so a module imported
 * by several scripts yields one record. For each module, module_record asks the local
 * knowledge-base broker which package provides it on the source OS and on the destination OS. The
 * new records come first, followed by the records passed in, which are moved over unchanged.
 */
#include "vorn/migration_audit/pkg_scan/analysers/script_usage_scanner.hpp"

#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"

namespace vorn::script_usage_scanner {

namespace {
constexpr std::string_view kDepFrom = "python script";
}

// This is a prefix match, so "python_import" and any type that extends it, such as
// "python_import_x", are owned.
bool ScriptUsageScanner::is_owner(std::string_view type) {
    return type.starts_with(analyser_type);
}

std::vector<NestedReliantRecord> ScriptUsageScanner::analyse(
    std::string_view analyse_type, const std::vector<std::string>& py_files,
    std::vector<NestedReliantRecord> result) const {
    // With no scripts, result comes back untouched and the broker is never fetched.
    if (py_files.empty()) return result;
    PythonImport python_import;
    std::set<std::string> modules;
    for (const std::string& py_file : py_files) {
        for (std::string& name : python_import.get_imports(py_file))
            modules.insert(std::move(name));
    }
    auto& broker = store_broker_relay::store_broker_relay.get_db_handler_obj(
        store_broker_relay::StoreBrokerRelay::local_db);
    std::vector<NestedReliantRecord> records;
    records.reserve(modules.size() + result.size());
    for (const std::string& name : modules) records.push_back(module_record(broker, name));
    for (auto& record : result) records.push_back(std::move(record));
    return records;
}

NestedReliantRecord ScriptUsageScanner::module_record(const HostStoreBroker& broker,
                                                      const std::string& name) {
    const auto& trait = shared_trait::shared_trait;
    std::string src_package =
        broker.search_software_by_python_module(name, trait.src_os_name).second;
    std::string target_package =
        broker.search_software_by_python_module(name, trait.target_os_name).second;
    return NestedReliantRecord({
        .name = name,
        .dep_type = std::string(analyser_type),
        .dep_from = std::string(kDepFrom),
        .target_package = std::move(target_package),
        .src_package = std::move(src_package),
    });
}

}  // namespace vorn::script_usage_scanner
