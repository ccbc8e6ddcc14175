#pragma once
// What every environment-check agent and the dispatcher share: the task types, the
// result of one agent run and the base of every agent class.
//
// Agents are classes that are never instantiated: the dispatcher reads their class
// attributes and calls their class operation run(node). Here an agent class is one
// constant object per class, created when its module loads and living as long as the
// process; its fields are the class attributes and run() is the class operation. A
// derived agent class starts from its base's attributes and replaces those it sets.
#include <string>
#include <string_view>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::root_audit_agent {

// The node map the launcher hands to the dispatcher ("node_tag", "task_type", ...).
using Node = runtime::Json;

struct TaskType {
    static constexpr std::string_view SYSTEM_UPGRADE = "system_upgrade";
    static constexpr std::string_view CONFIG_MIGRATE = "config_migrate";
    static constexpr std::string_view SYSTEM_INFO_COLLECT_EVALUATION =
        "system_info_collect_evaluation";
};

// The outcome of one agent run.
struct ReturnMessage {
    // An absent or empty message becomes an empty map of the record's own.
    explicit ReturnMessage(bool result = true, std::string solution = {},
                           runtime::Json message = nullptr, std::string failed_reason = {});

    bool result;
    std::string solution;
    runtime::Json message;  // always a map
    std::string failed_reason;
};

// The class attributes that the dispatcher and the agents read.
struct AgentAttributes {
    std::string name;
    std::string description;
    std::string level;
    std::string priority;
    // The task types the agent serves; the base serves none, so it is never selected.
    std::vector<std::string> task_type;
};

class RootAuditAgent {
  public:
    static constexpr bool SUCCESS = true;
    static constexpr bool FAIL = false;

    // The base class itself: every attribute empty.
    RootAuditAgent() = default;
    explicit RootAuditAgent(AgentAttributes attributes) : attributes_(std::move(attributes)) {}
    virtual ~RootAuditAgent() = default;
    // A class is one object: it is handed around by reference, never copied.
    RootAuditAgent(const RootAuditAgent&) = delete;
    RootAuditAgent& operator=(const RootAuditAgent&) = delete;

    const AgentAttributes& attributes() const { return attributes_; }
    const std::string& name() const { return attributes_.name; }
    const std::string& description() const { return attributes_.description; }
    const std::string& level() const { return attributes_.level; }
    const std::string& priority() const { return attributes_.priority; }
    const std::vector<std::string>& task_type() const { return attributes_.task_type; }

    // The base passes for every node.
    virtual ReturnMessage run(const Node& node) const;

  private:
    AgentAttributes attributes_;
};

}  // namespace vorn::root_audit_agent
