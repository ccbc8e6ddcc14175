#pragma once
// Which agent priorities run for a node.
#include <string>
#include <vector>

#include "vorn/runtime/json_text.hpp"

namespace vorn::fetch_job_badge {

extern const std::vector<std::string> DEFAULT_Priority;

struct GetTaskPriority {
    // Every priority runs, whatever the node's tag (null when the node has none).
    static const std::vector<std::string>& get_task_priority(const runtime::Json& node_tag);
};

}  // namespace vorn::fetch_job_badge
