#include "vorn/env_check/check_actor/sample_agent.hpp"

#include "vorn/env_check/check_scheduler/register.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/printed_form.hpp"

namespace vorn::sample_agent {

using logs::LOG;

SampleAgentClass::SampleAgentClass()
    : RootAuditAgent({.name = "SampleAgent",
                      .description = "this is test",
                      .level = "High",
                      .priority = "mandatory",
                      .task_type = {std::string(root_audit_agent::TaskType::SYSTEM_UPGRADE)}}) {}

ReturnMessage SampleAgentClass::run(const Node& node) const {
    const std::string solution;
    runtime::Json message = {{"node_name", "xxxxx"}};
    LOG.info("start auth check");
    LOG.info(runtime::printed_form(node));
    return ReturnMessage(SUCCESS, solution, message, "");
}

namespace {
const SampleAgentClass sample_agent_class;
}  // namespace

const RootAuditAgent& SampleAgent = register_::register_func.register_(sample_agent_class);

}  // namespace vorn::sample_agent
