// Sorting the installed packages into application packages (a file in a program
// directory) and official packages (shipped by the source distribution, as far as a
// complete knowledge base knows).
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/progress_bar.hpp"

namespace vorn::pkg_audit {

using logs::LOG;
using store_broker_relay::StoreBrokerRelay;
using table_store_access::SqliteDatabaseOp;

namespace {

const std::vector<std::string> kProgramDirectories = {"/bin",  "/usr/bin",  "/usr/local/bin",
                                                      "/sbin", "/usr/sbin", "/usr/local/sbin"};

// A plain text prefix: "/usr/binaries/x" counts as well, as it always has.
bool in_program_directory(const std::string& path) {
    for (const auto& directory : kProgramDirectories)
        if (path.starts_with(directory)) return true;
    return false;
}

}  // namespace

void PkgAudit::_classification() {
    LOG.info("classification ...");
    auto& handler =
        store_broker_relay::store_broker_relay.get_db_handler_obj(StoreBrokerRelay::local_db);
    // An incomplete knowledge base only switches the official test off.
    bool database_flag = true;
    try {
        handler.check();
    } catch (const BaseCustomException&) {
        database_flag = false;
    }
    runtime::ProgressBar progress(src_collect_results().size(), "classification");
    for (const auto& [name, record] : src_collect_results()) {
        progress.advance();
        for (const auto& path : record.files()) {
            if (path.is_string() && in_program_directory(path.get<std::string>())) {
                application_packages.push_back(name);
                break;
            }
        }
        if (!database_flag) continue;
        const Json& info = record.pkg_info();
        const auto short_name = info.find("Name");
        const bool has_short_name = short_name != info.end() && short_name->is_string() &&
                                    !short_name->get<std::string>().empty();
        const bool official =
            has_short_name
                ? !SqliteDatabaseOp::search_all_packages_by_name(
                       short_name->get<std::string>(), handler.src_os_primary_path.value_or(""))
                       .empty()
                : SqliteDatabaseOp::search_package_by_name_from_command_table(
                      name, handler.double_os_src_path.value_or(""));
        if (official) official_packages.push_back(name);
    }
    LOG.info("official packages: " + std::to_string(official_packages.size()) +
             ", application packages: " + std::to_string(application_packages.size()));
}

}  // namespace vorn::pkg_audit
