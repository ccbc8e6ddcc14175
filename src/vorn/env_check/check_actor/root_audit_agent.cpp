/*
 * Defines the result record's constructor and the base agent's run, which returns a default,
 * successful result with an empty message map.
 */
#include "vorn/env_check/check_actor/root_audit_agent.hpp"

namespace vorn::root_audit_agent {

ReturnMessage::ReturnMessage(bool result, std::string solution, runtime::Json message,
                             std::string failed_reason)
    : result(result),
      solution(std::move(solution)),
      message(message.empty() ? runtime::Json::object() : std::move(message)),
      failed_reason(std::move(failed_reason)) {}

ReturnMessage RootAuditAgent::run(const Node&) const {
    return ReturnMessage();
}

}  // namespace vorn::root_audit_agent
