#include "vorn/env_check/check_actor/root_audit_agent.hpp"

#include <gtest/gtest.h>

namespace vorn::root_audit_agent {
namespace {

TEST(ReturnMessage, DefaultsToAPassWithEmptyTextsAndItsOwnEmptyMap) {
    const ReturnMessage pass;
    EXPECT_TRUE(pass.result);
    EXPECT_EQ(pass.solution, "");
    EXPECT_EQ(pass.message, runtime::Json::object());
    EXPECT_EQ(pass.failed_reason, "");

    const ReturnMessage failure(false);
    EXPECT_FALSE(failure.result);
    EXPECT_EQ(failure.solution, "");
    EXPECT_TRUE(failure.message.is_object() && failure.message.empty());
}

TEST(ReturnMessage, KeepsAGivenMapAndReplacesAnEmptyOne) {
    const runtime::Json empty_array = runtime::Json::array();
    EXPECT_EQ(ReturnMessage(true, "", empty_array).message, runtime::Json::object());
    const runtime::Json message = {{"b", 1}, {"a", "x"}};
    const ReturnMessage answer(false, "do this", message, "because");
    EXPECT_EQ(answer.message.dump(), message.dump());
    EXPECT_EQ(answer.solution, "do this");
    EXPECT_EQ(answer.failed_reason, "because");
}

TEST(RootAuditAgent, TheBaseServesNoTaskAndPassesForEveryNode) {
    const RootAuditAgent base;
    EXPECT_EQ(base.name(), "");
    EXPECT_EQ(base.priority(), "");
    EXPECT_TRUE(base.task_type().empty());
    for (const auto& node :
         {runtime::Json::object(), runtime::Json{{"node_tag", "n"}, {"task_type", "x"}}}) {
        const ReturnMessage answer = base.run(node);
        EXPECT_TRUE(answer.result);
        EXPECT_EQ(answer.message, runtime::Json::object());
    }
}

}  // namespace
}  // namespace vorn::root_audit_agent
