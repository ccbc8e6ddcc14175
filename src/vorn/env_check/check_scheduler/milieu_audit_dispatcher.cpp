#include "vorn/env_check/check_scheduler/milieu_audit_dispatcher.hpp"

#include <algorithm>
#include <exception>

#include "vorn/env_check/check_scheduler/fetch_job_badge.hpp"
#include "vorn/env_check/check_scheduler/import_all_actors.hpp"
#include "vorn/env_check/check_scheduler/register.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/printed_form.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::milieu_audit_dispatcher {

using logs::LOG;

const std::string EXCEPTION_SOLUTION = "程序异常，请查看日志";
const runtime::Json EXCEPTION_MESSAGE = runtime::Json::object();
const std::string EXCEPTION_FAILED_REASON = "程序异常，请查看日志";

namespace {
constexpr std::string_view kMandatory = "mandatory";

bool contains(const std::vector<std::string>& values, const runtime::Json& value) {
    return value.is_string() && std::find(values.begin(), values.end(),
                                          value.get_ref<const std::string&>()) != values.end();
}

runtime::Json value_of(const Node& node, const char* key) {
    return node.is_object() && node.contains(key) ? node.at(key) : runtime::Json();
}
}  // namespace

MilieuAuditDispatcher::MilieuAuditDispatcher(Node node) : node_(std::move(node)) {}

runtime::Json MilieuAuditDispatcher::start() {
    import_all_actors::import_all_actors();
    const bool verdict = _run_actors();
    return _gen_report(verdict);
}

bool MilieuAuditDispatcher::_run_actors() {
    bool verdict = true;
    for (const RootAuditAgent* actor : _get_all_running_actors()) {
        LOG.info("running actor:" + actor->name());
        const ReturnMessage answer = _run_guarded(*actor);
        if (_analyse_actor_result(*actor, answer)) {
            LOG.info("EnvTest failed");
            verdict = false;
        }
    }
    return verdict;
}

std::vector<const RootAuditAgent*> MilieuAuditDispatcher::_get_all_running_actors() {
    const auto& priorities =
        fetch_job_badge::GetTaskPriority::get_task_priority(value_of(node_, "node_tag"));
    const runtime::Json task_type = value_of(node_, "task_type");
    std::vector<const RootAuditAgent*> selected;
    std::vector<std::string> names;
    for (const auto& [name, actor] : register_::register_func.items()) {
        if (std::find(priorities.begin(), priorities.end(), actor->priority()) == priorities.end())
            continue;
        if (!contains(actor->task_type(), task_type)) continue;
        selected.push_back(actor);
        names.push_back(name);
        LOG.info("actor " + name + " will be running");
    }
    LOG.info("running actor is " + runtime::list_repr(names));
    total_actor_ = static_cast<int>(selected.size());
    return selected;
}

// Only the agent's own run is guarded: whatever it raises becomes a failed answer.
ReturnMessage MilieuAuditDispatcher::_run_guarded(const RootAuditAgent& actor) const {
    try {
        return actor.run(node_);
    } catch (const std::exception& error) {
        LOG.error("actor " + actor.name() + " running error,reason is " + error.what() + " ");
    }
    return ReturnMessage(false, EXCEPTION_SOLUTION, EXCEPTION_MESSAGE, EXCEPTION_FAILED_REASON);
}

bool MilieuAuditDispatcher::_analyse_actor_result(const RootAuditAgent& actor,
                                                  const ReturnMessage& actor_message) {
    ++finished_actor_;
    runtime::Json record = {{"actor_name", actor.name()},
                            {"actor_description", actor.description()},
                            {"actor_priority", actor.priority()},
                            {"actor_result", actor_message.result},
                            {"actor_solution", actor_message.solution},
                            {"failed_reason", actor_message.failed_reason}};
    const bool is_break = !actor_message.result && actor.priority() == kMandatory;
    LOG.info("actor " + actor.name() + (is_break ? " executed failed" : " executed finished"));
    if (actor_message.result) ++pass_actors_;
    if (!actor_message.message.empty()) {
        LOG.info("start to update message: " + runtime::printed_form(actor_message.message));
        _analyse_actor_message(actor_message.message);
    }
    actors_result_.push_back(std::move(record));
    LOG.info(runtime::printed_form(actors_result_));
    return is_break;
}

void MilieuAuditDispatcher::_analyse_actor_message(const runtime::Json& message) {
    for (const auto& [key, value] : message.items()) return_message_[key] = value;
}

runtime::Json MilieuAuditDispatcher::_gen_report(bool actors_result) const {
    return {{"result", actors_result},
            {"total_count", total_actor_},
            {"pass", pass_actors_},
            {"no_pass", total_actor_ - pass_actors_},
            {"detail", actors_result_}};
}

}  // namespace vorn::milieu_audit_dispatcher
