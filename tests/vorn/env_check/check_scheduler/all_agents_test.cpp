// The environment check as the launcher runs it: every agent module is loaded from the
// build tree and every smoke-test script really runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "testkit/testkit.hpp"
#include "vorn/env_check/check_actor/kz_root_agent.hpp"
#include "vorn/env_check/check_scheduler/import_all_actors.hpp"
#include "vorn/env_check/check_scheduler/milieu_audit_dispatcher.hpp"
#include "vorn/env_check/check_scheduler/register.hpp"

namespace vorn::milieu_audit_dispatcher {
namespace {

namespace fs = std::filesystem;
using kz_root_agent::KzRootAgent;
using runtime::Json;

const Json kUpgradeNode = {{"node_tag", "n1"}, {"task_type", "system_upgrade"}};

TEST(AllAgents, EveryAgentRegistersOnceAndEveryScriptPasses) {
    MilieuAuditDispatcher dispatcher(kUpgradeNode);
    const Json report = dispatcher.start();
    EXPECT_EQ(report["total_count"], 20);
    for (const Json& record : report["detail"]) {
        EXPECT_TRUE(record["actor_result"].get<bool>()) << record.dump();
    }
    EXPECT_TRUE(report["result"].get<bool>());
    EXPECT_EQ(report["pass"], 20);
    EXPECT_EQ(dispatcher.return_message(), (Json{{"node_name", "xxxxx"}}));
    EXPECT_TRUE(fs::is_directory("/var/log/q7Norvane/smoke-test/kz_test_mv_001"));

    // Loading again, as a second check in the same process does, keeps each class once.
    import_all_actors::import_all_actors();
    EXPECT_EQ(register_::register_func.items().size(), 20u);
    EXPECT_EQ(MilieuAuditDispatcher(Json{{"task_type", "config_migrate"}}).start()["total_count"],
              0);
}

// Agents whose texts are easy to get wrong: class name -> (script, description).
const std::map<std::string, std::pair<std::string, std::string>> kTrickyAgents = {
    {"KzMvActor", {"kz_test_mv_001.sh", "Test the mv command of the Norvane system."}},
    {"KzMvTwoActor", {"kz_test_mv_002.sh", "Test the mv command of the Norvane system."}},
    {"KzPwdActor", {"kz_test_pwd_001.sh", "Test the pwd command of the Norvane system."}},
    {"KzPwdTwoActor", {"kz_test_pwd_002.sh", "Test the pwd command of the Norvane system."}},
    {"KzElevateEditAgent",
     {"kz_test_sudo_E.sh", "Test the sudo -e command of the Norvane system."}},
    {"KzElevateSeqlimitAgent",
     {"kz_test_sudo_maxseq.sh", "Test the sudo maxseq of the Norvane system."}},
};

TEST(AllAgents, TheScriptAgentsNameTheirScriptsAndInheritTheRest) {
    import_all_actors::import_all_actors();
    std::set<std::string> scripts;
    for (const auto& [name, agent_class] : register_::register_func.items()) {
        EXPECT_EQ(name, agent_class->name());
        const auto* script_agent = dynamic_cast<const KzRootAgent*>(agent_class);
        if (!script_agent) continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(script_agent->sh_file().starts_with("kz_test_"));
        EXPECT_TRUE(
            fs::is_regular_file(fs::path(script_agent->sh_dir()) / script_agent->sh_file()));
        EXPECT_EQ(script_agent->priority(), "unnecessary");
        EXPECT_EQ(script_agent->level(), "low");
        EXPECT_EQ(script_agent->task_type(), std::vector<std::string>{"system_upgrade"});
        scripts.insert(script_agent->sh_file());
        if (auto it = kTrickyAgents.find(name); it != kTrickyAgents.end()) {
            EXPECT_EQ(script_agent->sh_file(), it->second.first);
            EXPECT_EQ(script_agent->description(), it->second.second);
        }
    }
    EXPECT_EQ(scripts.size(), 19u);
}

TEST(AllAgents, TheLauncherPrintsTheReportAsJson) {
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    ASSERT_NE(binary_dir, nullptr);
    const std::string command =
        std::string(binary_dir) + "/bin/vorn envcheck --node-tag n1 --task-type system_upgrade";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    const int status = ::pclose(pipe.release());
    EXPECT_EQ(status, 0);
    const Json report = Json::parse(out);
    EXPECT_EQ(report["total_count"], 20);
    EXPECT_TRUE(report["result"].get<bool>());
    EXPECT_EQ(report["detail"].size(), 20u);
}

}  // namespace
}  // namespace vorn::milieu_audit_dispatcher
