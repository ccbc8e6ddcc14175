#include "vorn/env_check/check_scheduler/register.hpp"

#include <algorithm>

namespace vorn::register_ {

AgentRegistry register_func;

const RootAuditAgent& AgentRegistry::register_(const RootAuditAgent& agent_class) {
    auto same_name = [&](const Item& item) { return item.first == agent_class.name(); };
    if (auto it = std::find_if(items_.begin(), items_.end(), same_name); it != items_.end()) {
        it->second = &agent_class;
    } else {
        items_.emplace_back(agent_class.name(), &agent_class);
    }
    return agent_class;
}

std::vector<AgentRegistry::Item> AgentRegistry::items() const {
    return items_;
}

}  // namespace vorn::register_
