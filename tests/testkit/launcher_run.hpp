#pragma once
// The built launcher (VORN_BINARY_DIR/bin/vorn) started as a shell starts a program: the
// signals at their default actions, none blocked; its output kept in a file; no core file.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"

namespace vorn::testkit {

class LauncherProcess {
  public:
    explicit LauncherProcess(const std::vector<std::string>& args);
    // A launcher still running is killed.
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    pid_t pid() const { return pid_; }
    // False once it has ended (it is reaped by wait()).
    bool running() const;
    // Waits for the end and returns the wait status.
    int wait();
    // SIGKILL to the launcher and to every process below it, as kill -9 of the run and its
    // children or the out-of-memory killer leaves them; reaps the launcher and returns
    // once all of them are gone.
    void kill_outright();
    // What it wrote to its standard output and standard error.
    std::string output() const;

  private:
    TempDir dir_;
    pid_t pid_ = -1;
};

struct LauncherRun {
    int status;
    std::string output;
};
LauncherRun run_launcher(const std::vector<std::string>& args);

// SIGKILL to the process and to every process below it, as kill -9 of a run and its
// children or the out-of-memory killer leaves them; returns once those below it are gone.
// The process itself is left for its parent to reap.
void kill_process_tree(pid_t root);

// Whether the process is gone (or only waits to be reaped) within the time given.
bool process_ends(pid_t pid, std::chrono::milliseconds within = std::chrono::seconds(5));

}  // namespace vorn::testkit
