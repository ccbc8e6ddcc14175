// vorn env-check: runs the environment check for one node and prints its report.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "launcher/exit_statuses.hpp"
#include "launcher/subcommand.hpp"
#include "vorn/env_check/check_actor/root_audit_agent.hpp"
#include "vorn/env_check/check_scheduler/import_all_actors.hpp"
#include "vorn/env_check/check_scheduler/milieu_audit_dispatcher.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::launcher {

namespace {
// task_type defaults to "system_upgrade", which capture_default_str shows in the help; node_tag
// and actors_dir stay empty optionals when they are omitted.
struct EnvCheckOptions {
    std::optional<std::string> node_tag;
    std::string task_type = "system_upgrade";
    std::optional<std::string> actors_dir;
};

// A task type the system does not know would select no agent, run no test and report
// the node as sound; the known ones that select none (such as "config_migrate") are
// sound runs with an empty report.
void require_known_task_type(const std::string& task_type) {
    using root_audit_agent::TaskType;
    // The names come from the TaskType constants, and the same list is joined into the error
    // message.
    const std::vector<std::string> known = {std::string(TaskType::SYSTEM_UPGRADE),
                                            std::string(TaskType::CONFIG_MIGRATE),
                                            std::string(TaskType::SYSTEM_INFO_COLLECT_EVALUATION)};
    if (std::find(known.begin(), known.end(), task_type) != known.end()) return;
    // For example, --task-type upgrade is refused with a message that ends with the three known
    // names, joined with ", ".
    throw BaseCustomException(
        "--task-type \"" + task_type +
        "\" is unknown; the task types there are: " + runtime::join(known, ", "));
}

int run_env_check(const EnvCheckOptions& options) {
    // This is set first, before the task type is checked or the dispatcher is built, so the agent
    // modules come from the given folder.
    if (options.actors_dir) import_all_actors::set_actors_dir(*options.actors_dir);
    require_known_task_type(options.task_type);
    runtime::Json node = runtime::Json::object();
    // Without --node-tag the key is left out entirely, rather than set to an empty text.
    if (options.node_tag) node["node_tag"] = *options.node_tag;
    node["task_type"] = options.task_type;
    milieu_audit_dispatcher::MilieuAuditDispatcher dispatcher(node);
    const runtime::Json report = dispatcher.start();
    // Indented by 4, with non-ASCII characters kept as they are rather than escaped.
    std::cout << runtime::dumps(report, {.indent = 4, .ensure_ascii = false}) << '\n';
    // The boolean "result" of the report alone decides the status: true gives 0 and false gives 1.
    return report.at("result").get<bool>() ? 0 : 1;
}

void add_env_check(CLI::App& app, int& exit_status) {
    auto options = std::make_shared<EnvCheckOptions>();
    CLI::App* command = app.add_subcommand(
        "env-check", "Run the environment smoke tests and print the report as JSON");
    command->footer(
        subcommand_exit_statuses({{"0", "every mandatory test passed"},
                                  {"1", "a mandatory test failed; the report says which"}}));
    // "envcheck" reaches the same subcommand.
    command->alias("envcheck");
    command->add_option("--node-tag", options->node_tag, "Tag of the node to check");
    command->add_option("--task-type", options->task_type, "Task the agents are chosen for")
        ->capture_default_str();
    command->add_option(
        "--actors-dir", options->actors_dir,
        "Folder of the agent modules (default: beside the environment-check modules)");
    command->callback([options, &exit_status] { exit_status = run_env_check(*options); });
}
}  // namespace

VORN_LAUNCHER_SUBCOMMAND(env_check, add_env_check);

}  // namespace vorn::launcher
