// vorn collect: makes a collection archive on this server, to be checked here or, copied
// as an offline archive, on another one. Without a list it collects every installed
// package for the upgrade check; with one, the compatibility data of the listed packages,
// files and directories.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "launcher/exit_statuses.hpp"
#include "launcher/subcommand.hpp"
#include "vorn/migration_audit/collect/fit_harvest.hpp"
#include "vorn/migration_audit/collect/migration_audit_harvest.hpp"
#include "vorn/migration_audit/migration_audit.hpp"
#include "vorn/migration_audit/tool/required_programs.hpp"

namespace vorn::launcher {

namespace {
struct CollectOptions {
    std::optional<std::string> packages;
};

int run_collect(const CollectOptions& options) {
    migration_audit::MigrationAudit::remove_leftovers();
    required_programs::require_programs("vorn collect", options.packages
                                                            ? required_programs::COMPAT_COLLECTION
                                                            : required_programs::FULL_COLLECTION);
    std::unique_ptr<pkg_harvest::PkgHarvest> collector;
    if (options.packages) {
        collector = std::make_unique<fit_harvest::CompactCollect>(*options.packages);
    } else {
        collector = std::make_unique<migration_audit_harvest::MigrationAuditHarvest>();
    }
    collector->collect();
    std::cout << collector->archive_path() << '\n';
    return 0;
}

void add_collect(CLI::App& app, int& exit_status) {
    auto options = std::make_shared<CollectOptions>();
    CLI::App* command = app.add_subcommand(
        "collect",
        "Collect the installed packages (or, with --packages, the compatibility data of the listed "
        "packages and paths) into a collection archive and print its path");
    command->footer(subcommand_exit_statuses(
        {{"0", "the collection archive was written; its path is printed"}}));
    command->add_option(
        "--packages", options->packages,
        "Comma-separated installed package names, files and directories to collect for the "
        "compatibility check");
    command->callback([options, &exit_status] { exit_status = run_collect(*options); });
}
}  // namespace

VORN_LAUNCHER_SUBCOMMAND(collect, add_collect);

}  // namespace vorn::launcher
