/*
 * Tests KzRootAgent, a check agent that runs a shell script from its script folder and turns the
 * exit status into a ReturnMessage. agent_in builds agents whose scripts lie in a temporary
 * folder. The tests cover how statuses map to results and log folders, a missing script, the
 * inherited environment and working folder, shell characters in the path, and the base agent's
 * defaults.
 */
#include "vorn/env_check/check_actor/kz_root_agent.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testkit/testkit.hpp"

namespace vorn::kz_root_agent {
namespace {

namespace fs = std::filesystem;
using testkit::LogCapture;
using testkit::TempDir;

// A class derived from KzRootAgent whose script lies in a folder of the test's own.
KzRootAgent agent_in(const fs::path& dir, const std::string& sh_file) {
    // Only the name changes; level, priority and task type stay at their default values.
    AgentAttributes attributes = KzRootAgent().attributes();
    attributes.name = "KzMvActor";
    return KzRootAgent(attributes, dir.string(), sh_file);
}

void write_script(const fs::path& path, const std::string& body) {
    testkit::write_file(path, "#!/bin/bash\n" + body);
}

TEST(KzRootAgent, FindsItsScriptsBesideTheFolderOfTheAgentModules) {
    // The test runner must set VORN_BINARY_DIR; script_dir is that folder joined with
    // smoke_test/local_sh.
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    ASSERT_NE(binary_dir, nullptr);
    EXPECT_EQ(KzRootAgent::script_dir(),
              (fs::path(binary_dir) / "smoke_test" / "local_sh").string());
    // With name, description and script file only, the agent uses script_dir and the default level
    // "low", priority "unnecessary" and task type.
    const KzRootAgent derived("KzX", "Test x.", "kz_test_x.sh");
    EXPECT_EQ(derived.sh_dir(), KzRootAgent::script_dir());
    EXPECT_EQ(derived.level(), "low");
    EXPECT_EQ(derived.priority(), "unnecessary");
    EXPECT_EQ(derived.task_type(), std::vector<std::string>{"system_upgrade"});
}

TEST(KzRootAgent, ExitStatusZeroPassesAndAnyOtherFailsWithTheScriptsLogFolder) {
    TempDir dir;
    struct Case {
        std::string sh_file;
        std::string body;
        bool passes;
        std::string log_dir;
    };
    // Output on either stream has no effect on the result, and death by a signal counts as
    // failure; the log folder name is the script name cut at its first dot, so "a.b.sh" gives "a".
    const std::vector<Case> cases = {
        {"kz_test_mv_001.sh", "echo noise; echo more >&2; exit 0\n", true, ""},
        {"kz_test_mv_001.sh", "exit 1\n", false, "/var/log/q7Norvane/smoke-test/kz_test_mv_001"},
        {"a.b.sh", "exit 3\n", false, "/var/log/q7Norvane/smoke-test/a"},
        {"kz_test_sudo_E.sh", "kill -KILL $$\n", false,
         "/var/log/q7Norvane/smoke-test/kz_test_sudo_E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sh_file + ": " + c.body);
        const fs::path script = dir / c.sh_file;
        write_script(script, c.body);
        LogCapture log;
        const ReturnMessage answer = agent_in(dir.path(), c.sh_file).run(runtime::Json::object());
        EXPECT_EQ(answer.result, c.passes);
        EXPECT_EQ(answer.message, runtime::Json::object());
        if (c.passes) {
            EXPECT_EQ(answer.solution, "");
            EXPECT_EQ(answer.failed_reason, "");
        } else {
            EXPECT_EQ(answer.solution, "Check the logs in the " + c.log_dir + " directory.");
            EXPECT_EQ(answer.failed_reason, "Failed to execute the script: " + script.string());
        }
        const auto lines = log.messages();
        // Exactly two records per run: the start line and the result line, which ends in " is 0"
        // only when the script passes.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "start " + c.sh_file + " check");
        EXPECT_TRUE(lines[1].starts_with("The result of running the " + c.sh_file + " script is "));
        EXPECT_EQ(lines[1].ends_with(" is 0"), c.passes);
    }
}

TEST(KzRootAgent, AMissingScriptFailsWithoutStartingAnything) {
    TempDir dir;
    LogCapture log;
    const ReturnMessage answer =
        agent_in(dir.path(), "kz_test_mv_001.sh").run(runtime::Json::object());
    const std::string path = (dir / "kz_test_mv_001.sh").string();
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(answer.solution, "Add the test script: " + path);
    EXPECT_EQ(answer.failed_reason, "The test case script does not exist: " + path);
    // The solution text is also logged as the one error, and no result line follows, so nothing
    // was run.
    EXPECT_EQ(log.at(logger::Level::ERROR),
              std::vector<std::string>{"Add the test script: " + path});
    EXPECT_EQ(log.messages().size(), 2u);  // the start line and the error: no result line
}

TEST(KzRootAgent, TheScriptRunsWithTheCheckersEnvironmentAndWorkingFolder) {
    TempDir dir;
    write_script(dir / "kz_test_env.sh",
                 "[ \"$KZ_PROBE\" = on ] && [ \"$PWD\" = \"" + dir.str() + "\" ]\n");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    ::setenv("KZ_PROBE", "on", 1);
    const ReturnMessage answer =
        agent_in(dir.path(), "kz_test_env.sh").run(runtime::Json::object());
    ::unsetenv("KZ_PROBE");
    // The folder and the variable are restored before the check so a failure does not leave them
    // changed.
    fs::current_path(previous);
    EXPECT_TRUE(answer.result) << answer.failed_reason;
}

// An install folder whose name holds blanks and shell syntax is only ever a path: the
// script runs, and nothing in the name is executed.
TEST(KzRootAgent, ShellCharactersInTheScriptPathCannotChangeTheCommand) {
    TempDir root;
    const fs::path marker = root / "injected";
    const fs::path dir =
        root / ("local sh; touch " + marker.string() + " $(touch " + marker.string() + ")");
    write_script(dir / "kz_test_ok.sh", "exit 0\n");
    const ReturnMessage answer = agent_in(dir, "kz_test_ok.sh").run(runtime::Json::object());
    EXPECT_TRUE(answer.result) << answer.failed_reason;
    // The marker would exist only if some part of the folder name had been run as a command.
    EXPECT_FALSE(fs::exists(marker));
}

TEST(KzRootAgent, TheBaseItselfNamesItsFolderAndFailsToRunIt) {
    const KzRootAgent base;
    EXPECT_EQ(base.name(), "KzRootAgent");
    EXPECT_EQ(base.description(), "this is Norvane base test actor.");
    // With an empty script name the path is the folder plus "/", a directory that cannot run, so
    // the run fails. The log folder shown is the smoke-test folder with an empty name.
    EXPECT_EQ(base.sh_file(), "");
    ASSERT_TRUE(fs::is_directory(base.sh_dir()));
    const ReturnMessage answer = base.run(runtime::Json::object());
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(answer.solution, "Check the logs in the /var/log/q7Norvane/smoke-test/ directory.");
    EXPECT_EQ(answer.failed_reason, "Failed to execute the script: " + base.sh_dir() + "/");
}

}  // namespace
}  // namespace vorn::kz_root_agent
