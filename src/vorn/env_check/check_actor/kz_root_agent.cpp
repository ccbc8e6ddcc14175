/*
 * Locates the smoke-test script folder and runs one agent's script. script_dir is computed once
 * and passed as the directory by the first two constructors. run joins directory and script name
 * and fails early when the file is missing; otherwise it runs the script through run_test_script
 * and turns status 0 into success and any other status into a failure that points to the script's
 * log directory.
 */
#include "vorn/env_check/check_actor/kz_root_agent.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "vorn/env_check/check_actor/kz_root_agent/script_status.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/program_files.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::kz_root_agent {

namespace fs = std::filesystem;
using logs::LOG;

namespace {
std::string this_module_file() {
    Dl_info info{};
    // dladdr on the address of a function of this class names the loaded object that contains it;
    // an unknown address or a missing name gives the empty path.
    if (!::dladdr(reinterpret_cast<const void*>(&KzRootAgent::script_dir), &info) ||
        !info.dli_fname) {
        return {};
    }
    return info.dli_fname;
}

// The part of a script name before its first ".": the name of its log directory.
std::string script_stem(const std::string& sh_file) {
    // Example: "net.test.sh" gives "net"; a name without a dot is kept whole.
    return sh_file.substr(0, sh_file.find('.'));
}

AgentAttributes base_attributes() {
    return {.name = "KzRootAgent",
            .description = "this is Norvane base test actor.",
            .level = "low",
            .priority = "unnecessary",
            .task_type = {std::string(root_audit_agent::TaskType::SYSTEM_UPGRADE)}};
}
}  // namespace

const std::string& KzRootAgent::script_dir() {
    // The function-local static runs the lambda only on the first call; every later call returns
    // the same string.
    static const std::string dir = [] {
        // The release executable holds the agents itself and ships the scripts in its data
        // folder; a module of the development build finds them beside its own folder.
        const fs::path package_dir =
            runtime::linked_statically()
                ? fs::path(runtime::release_data_dir())
                : fs::absolute(fs::absolute(this_module_file()).parent_path().parent_path());
        return (package_dir / "smoke_test" / "local_sh").string();
    }();
    return dir;
}

// Computed while the module loads, as every agent class inherits it.
[[maybe_unused]] static const std::string& script_dir_at_load = KzRootAgent::script_dir();

KzRootAgent::KzRootAgent() : KzRootAgent(base_attributes(), script_dir(), "") {}

// The lambda starts from the base attributes and replaces only name and description, so level,
// priority and task type are inherited from the base.
KzRootAgent::KzRootAgent(std::string name, std::string description, std::string sh_file)
    : KzRootAgent(
          [&] {
              AgentAttributes attributes = base_attributes();
              attributes.name = std::move(name);
              attributes.description = std::move(description);
              return attributes;
          }(),
          script_dir(), std::move(sh_file)) {}

KzRootAgent::KzRootAgent(AgentAttributes attributes, std::string sh_dir, std::string sh_file)
    : RootAuditAgent(std::move(attributes)),
      sh_dir_(std::move(sh_dir)),
      sh_file_(std::move(sh_file)) {}

ReturnMessage KzRootAgent::run(const Node&) const {
    LOG.info("start " + sh_file_ + " check");
    runtime::Json message = runtime::Json::object();
    const std::string sh_file_path = runtime::path_join(sh_dir_, sh_file_);
    std::error_code error;
    // With an error code, a failed check counts as a missing script instead of throwing.
    if (!fs::exists(sh_file_path, error)) {
        const std::string solution = "Add the test script: " + sh_file_path;
        LOG.error(solution);
        return ReturnMessage(FAIL, solution, message,
                             "The test case script does not exist: " + sh_file_path);
    }
    const int status = run_test_script(sh_file_path);
    LOG.info("The result of running the " + sh_file_ + " script is " + std::to_string(status));
    // The message map stays empty in both outcomes; only result, solution and reason carry
    // information.
    if (status == 0) return ReturnMessage(SUCCESS, "", message, "");
    // Example: the script "disk.sh" points to /var/log/q7Norvane/smoke-test/disk.
    const std::string log_path =
        runtime::path_join(Q7_LOG_DIR, "smoke-test", script_stem(sh_file_));
    return ReturnMessage(FAIL, "Check the logs in the " + log_path + " directory.", message,
                         "Failed to execute the script: " + sh_file_path);
}

}  // namespace vorn::kz_root_agent
