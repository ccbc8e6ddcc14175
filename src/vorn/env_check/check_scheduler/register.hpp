#pragma once
// Stand-in for vorn.env_check.check_scheduler.register, the agent registry that the
// platform normally provides.
#include <string>
#include <utility>
#include <vector>

#include "vorn/env_check/check_actor/root_audit_agent.hpp"

namespace vorn::register_ {

using root_audit_agent::RootAuditAgent;

class AgentRegistry {
  public:
    using Item = std::pair<std::string, const RootAuditAgent*>;

    // Records an agent class under its name, in registration order, and hands the class
    // back unchanged. A name registered again keeps its place and one entry.
    // (`register` itself is a reserved word here.)
    const RootAuditAgent& register_(const RootAuditAgent& agent_class);

    // (name, class) for every registered class, in registration order.
    std::vector<Item> items() const;

    // Forgets every class: for tests that fill the registry themselves.
    void clear() { items_.clear(); }

  private:
    std::vector<Item> items_;
};

// The one registry of the process; agent classes live as long as it does.
extern AgentRegistry register_func;

}  // namespace vorn::register_
