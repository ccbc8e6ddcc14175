#pragma once
// The environment check: has every agent module loaded, runs the registered agents that
// serve the node's task type at an allowed priority, and reports which passed.
#include <string>
#include <vector>

#include "vorn/env_check/check_actor/root_audit_agent.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::milieu_audit_dispatcher {

using root_audit_agent::Node;
using root_audit_agent::ReturnMessage;
using root_audit_agent::RootAuditAgent;

// The answer that stands in for an agent whose run raised.
extern const std::string EXCEPTION_SOLUTION;
extern const runtime::Json EXCEPTION_MESSAGE;
extern const std::string EXCEPTION_FAILED_REASON;

class MilieuAuditDispatcher {
  public:
    // node: "node_tag" chooses the allowed priorities, "task_type" the agents; the whole
    // map is handed to every agent.
    explicit MilieuAuditDispatcher(Node node);

    // Runs the check and returns the report: "result" (false when a mandatory agent
    // failed), "total_count", "pass", "no_pass" and "detail" (one record per agent, in
    // run order). Errors of loading or selecting agents reach the caller; an agent that
    // raises counts as failed.
    runtime::Json start();

    const runtime::Json& actors_result() const { return actors_result_; }
    int finished_actor() const { return finished_actor_; }
    int total_actor() const { return total_actor_; }
    const Node& node() const { return node_; }
    // Every agent's message entries, merged in run order; not part of the report.
    const runtime::Json& return_message() const { return return_message_; }
    int pass_actors() const { return pass_actors_; }

  private:
    bool _run_actors();
    std::vector<const RootAuditAgent*> _get_all_running_actors();
    ReturnMessage _run_guarded(const RootAuditAgent& actor) const;
    bool _analyse_actor_result(const RootAuditAgent& actor, const ReturnMessage& actor_message);
    void _analyse_actor_message(const runtime::Json& message);
    runtime::Json _gen_report(bool actors_result) const;

    runtime::Json actors_result_ = runtime::Json::array();
    int finished_actor_ = 0;
    int total_actor_ = 0;
    Node node_;
    runtime::Json return_message_ = runtime::Json::object();
    int pass_actors_ = 0;
};

}  // namespace vorn::milieu_audit_dispatcher
