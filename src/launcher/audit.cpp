// vorn audit: the upgrade check. Collects this server (every installed package when
// repository sources are given, else the compatibility data of the reserved packages) or
// reads an offline collection archive, runs the checks its collection kinds ask for and
// prints where the results are.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "launcher/exit_statuses.hpp"
#include "launcher/subcommand.hpp"
#include "vorn/migration_audit/migration_audit.hpp"
#include "vorn/migration_audit/tool/required_programs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::launcher {

namespace {

using migration_audit::MigrationAudit;
using migration_audit::MigrationAuditOptions;

void report(const MigrationAudit& audit, std::ostream& out, std::ostream& err) {
    // Prints the summary line and each result path to out, and warnings and errors to err; it
    // changes nothing, so the exit status is decided in the callback, not here.
    out << "upgrade check " << audit.src_base_info->uuid() << " finished; checks run: "
        << (audit.checks_run.empty() ? "none" : runtime::join(audit.checks_run, ", ")) << '\n';
    // One path per line, after the summary line.
    for (const auto& path : audit.result_paths()) out << path << '\n';
    // A knowledge-base gap only warns: the results are still listed, and the exit status stays 0
    // unless a check failed.
    if (audit.checks_missed_knowledge_base()) {
        err << "warning: " << audit.knowledge_base_gap
            << "; the checks ran without that database, so their results are incomplete; "
            << audit.knowledge_base_advice << '\n';
    }
    // One error line per failed check; the same list makes the callback end with status 1.
    for (const auto& check : audit.failed_checks) {
        err << "error: the " << check
            << " check ended with the result \"failed\"; its log has the reasons\n";
    }
}

// Registers "audit"; nothing runs until CLI11 has parsed the command line and calls the callback
// installed below.
void add_audit(CLI::App& app, int& exit_status) {
    // The options live in a shared_ptr because the callback runs after add_audit has returned; the
    // lambda's copy keeps them alive, and CLI11 writes the parsed values into them first.
    auto options = std::make_shared<MigrationAuditOptions>();
    CLI::App* command = app.add_subcommand(
        "audit",
        "Run the upgrade check on this server or on an offline collection archive and print "
        "the paths of its result files");
    command->footer(subcommand_exit_statuses(
        {{"0", "the checks ran and no check result says \"failed\""},
         {"1",
          "a check result's summary says \"failed\" (a configured require, a business "
          "conflict): its files are written, but no later stage may act on them"}}));
    command->add_option("--repo-sources", options->repo_sources,
                        "Comma-separated destination repository addresses; without "
                        "--other-os-data, collects every installed package of this server");
    command->add_option("--reserved-packages", options->reserved_packages,
                        "Comma-separated packages (names or paths) to keep through the upgrade; "
                        "without --repo-sources, the software the compatibility check collects");
    command->add_option("--business-packages", options->business_packages,
                        "Comma-separated business packages (names or paths)");
    command->add_option("--other-os-data", options->other_os_data,
                        "Offline collection archive (collect-<uuid>.tar.gz) to check instead of "
                        "collecting this server");
    command->add_option("--target-os-name", options->target_os_name,
                        "Destination distribution name, as the knowledge base names it");
    command->add_option("--relationship", options->relationship,
                        "Comma-separated relationship files or directories of the business "
                        "software compatibility check");
    command->add_option("--os-name", options->os_name,
                        "Source distribution name to try before the collected one");
    command->callback([options, &exit_status] {
        // A static call made before the audit object exists, the same first step that collect
        // takes.
        MigrationAudit::remove_leftovers();
        MigrationAudit audit(*options);
        // The program list comes from the constructed audit, so this check has to follow
        // construction and precede run().
        required_programs::require_programs("vorn audit", audit.programs_needed());
        audit.run();
        report(audit, std::cout, std::cerr);
        // A check whose record says it failed has results no later stage may act on.
        exit_status = audit.failed_checks.empty() ? 0 : 1;
    });
}

}  // namespace

VORN_LAUNCHER_SUBCOMMAND(audit, add_audit);

}  // namespace vorn::launcher
