#include "vorn/env_check/check_scheduler/milieu_audit_dispatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "testkit/testkit.hpp"
#include "vorn/env_check/check_actor/kz_root_agent.hpp"
#include "vorn/env_check/check_scheduler/import_all_actors.hpp"
#include "vorn/env_check/check_scheduler/register.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::milieu_audit_dispatcher {
namespace {

using logger::Level;
using runtime::Json;
using testkit::LogCapture;
using testkit::TempDir;

const std::string kBroken = "程序异常，请查看日志";

// An agent class whose answer the test chooses; it counts its runs.
class FakeAgent : public RootAuditAgent {
  public:
    FakeAgent(std::string name, std::string priority, std::function<ReturnMessage()> answer,
              std::vector<std::string> task_type = {"system_upgrade"})
        : RootAuditAgent({.name = std::move(name),
                          .description = "fake",
                          .level = "low",
                          .priority = std::move(priority),
                          .task_type = std::move(task_type)}),
          answer_(std::move(answer)) {}

    ReturnMessage run(const Node& node) const override {
        ++runs;
        seen_node = node;
        return answer_();
    }

    mutable int runs = 0;
    mutable Json seen_node;

  private:
    std::function<ReturnMessage()> answer_;
};

ReturnMessage passing() {
    return ReturnMessage();
}
ReturnMessage failing() {
    return ReturnMessage(false, "fix it", nullptr, "it broke");
}
ReturnMessage raising() {
    throw runtime::ValueError("boom");
}

// The registry holds only the test's agents, and the loader finds no module to load.
class Dispatcher : public testing::Test {
  protected:
    void SetUp() override {
        register_::register_func.clear();
        import_all_actors::set_actors_dir(no_modules_.str());
    }
    void TearDown() override { register_::register_func.clear(); }

    static Json upgrade_node() { return {{"node_tag", "n1"}, {"task_type", "system_upgrade"}}; }
    static int count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    TempDir no_modules_;
};

TEST_F(Dispatcher, AFailedMandatoryAgentFailsTheCheckButEveryAgentStillRuns) {
    FakeAgent first("First", "mandatory", failing), second("Second", "unnecessary", passing),
        third("Third", "mandatory", passing);
    for (const FakeAgent* agent : {&first, &second, &third})
        register_::register_func.register_(*agent);

    LogCapture log;
    MilieuAuditDispatcher dispatcher(upgrade_node());
    const Json report = dispatcher.start();

    EXPECT_EQ(first.runs + second.runs + third.runs, 3);
    EXPECT_EQ(first.seen_node, upgrade_node());
    EXPECT_EQ(report.dump(), Json({{"result", false},
                                   {"total_count", 3},
                                   {"pass", 2},
                                   {"no_pass", 1},
                                   {"detail", dispatcher.actors_result()}})
                                 .dump());
    EXPECT_EQ(report["detail"][0].dump(), Json({{"actor_name", "First"},
                                                {"actor_description", "fake"},
                                                {"actor_priority", "mandatory"},
                                                {"actor_result", false},
                                                {"actor_solution", "fix it"},
                                                {"failed_reason", "it broke"}})
                                              .dump());
    EXPECT_EQ(report["detail"][1]["actor_name"], "Second");
    EXPECT_EQ(report["detail"][2]["actor_name"], "Third");
    const auto lines = log.messages();
    EXPECT_EQ(count(lines, "EnvTest failed"), 1);
    EXPECT_EQ(count(lines, "actor First executed failed"), 1);
    EXPECT_EQ(count(lines, "actor Third executed finished"), 1);
    EXPECT_EQ(count(lines, "running actor is ['First', 'Second', 'Third']"), 1);
    EXPECT_EQ(count(lines, "running actor:Second"), 1);
    EXPECT_EQ(dispatcher.finished_actor(), 3);
}

TEST_F(Dispatcher, LogsSelectionRunAndRecordsInOrder) {
    FakeAgent only("Only", "unnecessary", passing);
    register_::register_func.register_(only);
    LogCapture log;
    MilieuAuditDispatcher(upgrade_node()).start();
    EXPECT_EQ(
        log.messages(),
        (std::vector<std::string>{
            "actor Only will be running", "running actor is ['Only']", "running actor:Only",
            "actor Only executed finished",
            "[{'actor_name': 'Only', 'actor_description': 'fake', 'actor_priority': 'unnecessary', "
            "'actor_result': True, 'actor_solution': '', 'failed_reason': ''}]"}));
}

TEST_F(Dispatcher, AFailedUnnecessaryAgentCountsAsNotPassedOnly) {
    FakeAgent optional("Optional", "unnecessary", failing);
    register_::register_func.register_(optional);
    LogCapture log;
    const Json report = MilieuAuditDispatcher(upgrade_node()).start();
    EXPECT_TRUE(report["result"].get<bool>());
    EXPECT_EQ(report["no_pass"], 1);
    EXPECT_EQ(report["pass"], 0);
    EXPECT_EQ(count(log.messages(), "actor Optional executed finished"), 1);
    EXPECT_EQ(count(log.messages(), "EnvTest failed"), 0);
}

TEST_F(Dispatcher, AScriptAgentWithoutItsScriptIsAFailedRecordOnly) {
    TempDir scripts;
    kz_root_agent::AgentAttributes attributes = kz_root_agent::KzRootAgent().attributes();
    attributes.name = "KzMissingAgent";
    const kz_root_agent::KzRootAgent missing(attributes, scripts.str(), "kz_test_missing_001.sh");
    register_::register_func.register_(missing);
    const Json report = MilieuAuditDispatcher(upgrade_node()).start();
    const std::string path = (scripts / "kz_test_missing_001.sh").string();
    EXPECT_TRUE(report["result"].get<bool>());
    EXPECT_EQ(report["no_pass"], 1);
    EXPECT_EQ(report["detail"][0].dump(),
              Json({{"actor_name", "KzMissingAgent"},
                    {"actor_description", "this is Norvane base test actor."},
                    {"actor_priority", "unnecessary"},
                    {"actor_result", false},
                    {"actor_solution", "Add the test script: " + path},
                    {"failed_reason", "The test case script does not exist: " + path}})
                  .dump());
}

TEST_F(Dispatcher, AnAgentThatRaisesBecomesAFailedRecordAndTheNextOneRuns) {
    for (const std::string priority : {"mandatory", "unnecessary"}) {
        SCOPED_TRACE(priority);
        register_::register_func.clear();
        FakeAgent broken("Broken", priority, raising), after("After", "unnecessary", passing);
        register_::register_func.register_(broken);
        register_::register_func.register_(after);
        LogCapture log;
        const Json report = MilieuAuditDispatcher(upgrade_node()).start();
        EXPECT_EQ(after.runs, 1);
        EXPECT_EQ(report["result"].get<bool>(), priority != "mandatory");
        EXPECT_EQ(report["pass"], 1);
        const Json& record = report["detail"][0];
        EXPECT_FALSE(record["actor_result"].get<bool>());
        EXPECT_EQ(record["actor_solution"], kBroken);
        EXPECT_EQ(record["failed_reason"], kBroken);
        EXPECT_EQ(log.at(Level::ERROR),
                  std::vector<std::string>{"actor Broken running error,reason is boom "});
    }
}

TEST_F(Dispatcher, OnlyAgentsOfTheNodesTaskTypeAndAnAllowedPriorityRun) {
    FakeAgent upgrade("Upgrade", "unnecessary", passing),
        migrate("Migrate", "mandatory", passing, {"config_migrate"}),
        odd_priority("OddPriority", "optional", failing);
    for (const FakeAgent* agent : {&upgrade, &migrate, &odd_priority})
        register_::register_func.register_(*agent);

    const Json migrate_report =
        MilieuAuditDispatcher(Json{{"task_type", "config_migrate"}}).start();
    EXPECT_EQ(migrate_report["total_count"], 1);
    EXPECT_EQ(migrate_report["detail"][0]["actor_name"], "Migrate");
    EXPECT_EQ(odd_priority.runs, 0);

    for (const Json& node :
         {Json::object(), Json{{"task_type", "system_info_collect_evaluation"}}}) {
        LogCapture log;
        const Json report = MilieuAuditDispatcher(node).start();
        EXPECT_EQ(report.dump(), Json({{"result", true},
                                       {"total_count", 0},
                                       {"pass", 0},
                                       {"no_pass", 0},
                                       {"detail", Json::array()}})
                                     .dump());
        EXPECT_EQ(log.messages(), std::vector<std::string>{"running actor is []"});
    }
    EXPECT_EQ(upgrade.runs, 0);
}

TEST_F(Dispatcher, MergesMessagesInRunOrderAndKeepsThemOutOfTheReport) {
    FakeAgent early("Early", "unnecessary", [] {
        return ReturnMessage(true, "", {{"shared", 1}, {"early", "e"}});
    });
    FakeAgent quiet("Quiet", "unnecessary", passing);
    FakeAgent late("Late", "unnecessary", [] { return ReturnMessage(true, "", {{"shared", 2}}); });
    for (const FakeAgent* agent : {&early, &quiet, &late})
        register_::register_func.register_(*agent);
    LogCapture log;
    MilieuAuditDispatcher dispatcher(upgrade_node());
    const Json report = dispatcher.start();
    EXPECT_EQ(dispatcher.return_message().dump(), Json({{"shared", 2}, {"early", "e"}}).dump());
    EXPECT_EQ(report.dump().find("shared"), std::string::npos);
    const auto lines = log.messages();
    EXPECT_EQ(count(lines, "start to update message: {'shared': 1, 'early': 'e'}"), 1);
    EXPECT_EQ(count(lines, "start to update message: {'shared': 2}"), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("start to update message");
                            }),
              2);
}

TEST_F(Dispatcher, LoaderFailuresReachTheCaller) {
    import_all_actors::set_actors_dir((no_modules_ / "missing").string());
    EXPECT_THROW(MilieuAuditDispatcher(upgrade_node()).start(), runtime::FileNotFoundError);

    testkit::write_file(no_modules_ / "libvorn_broken_agent.so", "not a library");
    import_all_actors::set_actors_dir(no_modules_.str());
    EXPECT_THROW(MilieuAuditDispatcher(upgrade_node()).start(), import_all_actors::ImportError);
}

}  // namespace
}  // namespace vorn::milieu_audit_dispatcher
