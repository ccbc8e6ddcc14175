#include "vorn/env_check/check_actor/sample_agent.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/env_check/check_scheduler/register.hpp"

namespace vorn::sample_agent {
namespace {

TEST(SampleAgent, IsRegisteredOnceAsAMandatorySystemUpgradeAgent) {
    int found = 0;
    for (const auto& [name, agent_class] : register_::register_func.items()) {
        if (name != "SampleAgent") continue;
        ++found;
        EXPECT_EQ(agent_class, &SampleAgent);
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(SampleAgent.name(), "SampleAgent");
    EXPECT_EQ(SampleAgent.description(), "this is test");
    EXPECT_EQ(SampleAgent.level(), "High");
    EXPECT_EQ(SampleAgent.priority(), "mandatory");
    EXPECT_EQ(SampleAgent.task_type(), std::vector<std::string>{"system_upgrade"});
}

TEST(SampleAgent, PassesForEveryNodeWithItsFixedMessage) {
    for (const auto& [node, printed] : std::vector<std::pair<runtime::Json, std::string>>{
             {runtime::Json::object(), "{}"},
             {{{"node_tag", "n1"}, {"task_type", "system_upgrade"}},
              "{'node_tag': 'n1', 'task_type': 'system_upgrade'}"}}) {
        testkit::LogCapture log;
        const auto answer = SampleAgent.run(node);
        EXPECT_TRUE(answer.result);
        EXPECT_EQ(answer.solution, "");
        EXPECT_EQ(answer.failed_reason, "");
        EXPECT_EQ(answer.message, (runtime::Json{{"node_name", "xxxxx"}}));
        EXPECT_EQ(log.messages(), (std::vector<std::string>{"start auth check", printed}));
    }
}

}  // namespace
}  // namespace vorn::sample_agent
