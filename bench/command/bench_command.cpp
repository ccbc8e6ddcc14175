// Overhead of the command runner: 1,000 runs of `true` through Command against the same
// loop in a shell, printed as a ratio (runner time / shell time).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vorn/migration_audit/component/command.hpp"

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    using clock = std::chrono::steady_clock;
    const auto shell_start = clock::now();
    const std::string loop =
        "i=0; while [ $i -lt " + std::to_string(runs) + " ]; do /bin/true; i=$((i+1)); done";
    vorn::command::Command::run_single_cmd({"sh", "-c", loop});
    const double shell_seconds = std::chrono::duration<double>(clock::now() - shell_start).count();

    const auto runner_start = clock::now();
    for (int i = 0; i < runs; ++i) vorn::command::Command::run_single_cmd({"/bin/true"});
    const double runner_seconds =
        std::chrono::duration<double>(clock::now() - runner_start).count();

    std::printf("runs: %d\nshell loop: %.3f s\nrunner: %.3f s\nratio runner/shell: %.2f\n", runs,
                shell_seconds, runner_seconds, runner_seconds / shell_seconds);
    return 0;
}
