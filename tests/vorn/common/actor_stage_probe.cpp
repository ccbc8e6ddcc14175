// A stand-in for an upgrade stage process, for the tests that need a second process:
//   actor_stage_probe acquire   takes the single-instance lock and reports its descriptor;
//   actor_stage_probe stage     takes the lock, installs the termination handler, writes
//                               the temporary lists and waits in a long-running program.
// Like the launcher, main() turns runtime::SystemExit into the exit status. Log records go
// to standard error as "LEVEL: message", from level INFO up.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "vorn/common/actor.hpp"
#include "vorn/common/shared_vars.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/deferred_signals.hpp"

namespace {

class StderrHandler : public vorn::logger::Handler {
  protected:
    void emit(const vorn::logger::Record& record) override {
        std::cerr << vorn::logger::level_name(record.level) << ": " << record.message << std::endl;
    }
};

int run_stage() {
    using namespace vorn;
    shared_vars::set_value("vorn_lock", actor::lockfile_acquire());
    runtime::install_deferred_handler(SIGTERM, actor::signal_handler);
    for (auto list : actor::COMMON_TEMP_FILES)
        actor::write_lines_to_file(std::string(list), "file");
    std::cout << "ready" << std::endl;
    // The child writes its pid where the test finds it, so the test can end it afterwards.
    actor::shell_cmd({"sh", "-c", "echo $$ > /opt/vorn/child.pid; exec sleep 30"});
    std::cout << "not interrupted" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorn;
    auto to_stderr = std::make_shared<StderrHandler>();
    to_stderr->set_level(logger::Level::INFO);
    logger::log().add_handler(to_stderr);
    std::atexit([] { std::cout << "exit handlers ran" << std::endl; });
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "acquire") {
            const int fd = actor::lockfile_acquire();
            std::cout << "acquired " << fd << std::endl;
            return 0;
        }
        if (mode == "stage") return run_stage();
        std::cerr << "usage: actor_stage_probe acquire|stage" << std::endl;
        return 2;
    } catch (const runtime::SystemExit& exit) {
        return exit.status();
    }
}
