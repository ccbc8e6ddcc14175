#include "vorn/env_check/check_scheduler/fetch_job_badge.hpp"

#include <gtest/gtest.h>

namespace vorn::fetch_job_badge {
namespace {

TEST(GetTaskPriority, AllowsEveryPriorityForEveryTag) {
    const std::vector<std::string> all = {"mandatory", "unnecessary"};
    for (const runtime::Json& tag : {runtime::Json(), runtime::Json("n1"), runtime::Json("")}) {
        EXPECT_EQ(GetTaskPriority::get_task_priority(tag), all);
    }
}

}  // namespace
}  // namespace vorn::fetch_job_badge
