#pragma once
// A mandatory agent that runs no test: it always passes and hands the dispatcher a
// fixed message.
#include "vorn/env_check/check_actor/root_audit_agent.hpp"

namespace vorn::sample_agent {

using root_audit_agent::Node;
using root_audit_agent::ReturnMessage;
using root_audit_agent::RootAuditAgent;

class SampleAgentClass : public RootAuditAgent {
  public:
    SampleAgentClass();
    ReturnMessage run(const Node& node) const override;
};

// The registered class.
extern const RootAuditAgent& SampleAgent;

}  // namespace vorn::sample_agent
