// vorn integrity: compares the packages installed now with an upgrade check's plan.
#include <iostream>
#include <memory>
#include <string>

#include "launcher/exit_statuses.hpp"
#include "launcher/subcommand.hpp"
#include "vorn/migration_audit/check/migration_soundness_audit.hpp"
#include "vorn/migration_audit/tool/required_programs.hpp"

namespace vorn::launcher {

namespace {
void add_integrity(CLI::App& app, int& exit_status) {
    // The path is shared with the callback, which runs after add_integrity returns; CLI11 stores
    // the parsed argument in it.
    auto check_result = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "integrity",
        "Compare the installed packages with the plan of an upgrade check and write "
        "integrity_check_result-<job_id>.json");
    command->footer(subcommand_exit_statuses(
        {{"0", "the integrity result was written; its path and the differences are printed"}}));
    // The file must exist when the command line is parsed, or CLI11 refuses the command line
    // before the callback runs.
    command->add_option("check_result", *check_result, "Path of check_result-<job_id>.json")
        ->required()
        ->check(CLI::ExistingFile);
    command->callback([check_result, &exit_status] {
        // The programs are checked before the audit is built and run.
        required_programs::require_programs("vorn integrity", required_programs::INTEGRITY_CHECK);
        migration_soundness_audit::MigrationSoundnessAudit audit(*check_result);
        audit.run();
        // The four difference counts come from the summary that run() filled in.
        const auto& summary = audit.integrity_check_result.summary;
        std::cout << "integrity result: " << audit.result_path() << '\n'
                  << "differences: reserved " << summary.reserved_diff_num << ", upgrade "
                  << summary.upgrade_diff_num << ", delete " << summary.delete_diff_num
                  << ", extra " << summary.extra_diff_num << '\n';
        // Always 0 once run() returns, whatever the differences; an exception instead ends in main
        // with kErrorStatus.
        exit_status = 0;
    });
}
}  // namespace

VORN_LAUNCHER_SUBCOMMAND(integrity, add_integrity);

}  // namespace vorn::launcher
