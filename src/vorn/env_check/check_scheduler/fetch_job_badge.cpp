#include "vorn/env_check/check_scheduler/fetch_job_badge.hpp"

namespace vorn::fetch_job_badge {

const std::vector<std::string> DEFAULT_Priority = {"mandatory", "unnecessary"};

const std::vector<std::string>& GetTaskPriority::get_task_priority(const runtime::Json&) {
    return DEFAULT_Priority;
}

}  // namespace vorn::fetch_job_badge
