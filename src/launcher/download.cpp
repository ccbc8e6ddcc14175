// vorn download: fetches the destination packages an upgrade check selected.
#include <memory>
#include <string>

#include "launcher/exit_statuses.hpp"
#include "launcher/subcommand.hpp"
#include "vorn/migration_audit/migration_bundle_fetcher/migration_bundle_fetcher.hpp"
#include "vorn/migration_audit/tool/required_programs.hpp"

namespace vorn::launcher {

namespace {
// The four positional arguments, filled in the order they are added below: check_result first,
// download_dir last.
struct DownloadArguments {
    std::string check_result;
    std::string database_dir;
    std::string repo_file;
    std::string download_dir;
};

void add_download(CLI::App& app, int& exit_status) {
    auto arguments = std::make_shared<DownloadArguments>();
    CLI::App* command = app.add_subcommand(
        "download", "Download the packages of an upgrade check's plan from the upgrade repository");
    // The download keeps no log file: what went wrong is told on the terminal.
    command->footer(subcommand_exit_statuses(
        {{"0", "the packages were downloaded"},
         {"1", "the download failed; the \"ERROR: ...\" lines say why (-v shows each step)"}}));
    // Each argument is required, so a command line that leaves any out is refused before the
    // callback runs.
    command
        ->add_option("check_result", arguments->check_result, "Path of check_result-<job_id>.json")
        ->required();
    command
        ->add_option("database_dir", arguments->database_dir,
                     "Folder holding the destination repositories' primary databases")
        ->required();
    // Only repo_file is checked for existence at parse time; the other paths are not checked here.
    command
        ->add_option("repo_file", arguments->repo_file, "The upgrade repository file to switch to")
        ->required()
        ->check(CLI::ExistingFile);
    command->add_option("download_dir", arguments->download_dir, "Where the packages go")
        ->required();
    command->callback([arguments, &exit_status] {
        // The programs are checked before the fetcher is built or anything is fetched.
        required_programs::require_programs("vorn download", required_programs::PACKAGE_DOWNLOAD);
        migration_bundle_fetcher::MigrationBundleFetcher fetcher(
            arguments->check_result, arguments->database_dir, arguments->repo_file,
            arguments->download_dir);
        // The boolean from pkg_download is the only outcome: true gives 0 and false gives 1, while
        // an exception instead reaches main and ends with kErrorStatus.
        exit_status = fetcher.pkg_download() ? 0 : 1;
    });
}
}  // namespace

VORN_LAUNCHER_SUBCOMMAND(download, add_download);

}  // namespace vorn::launcher
