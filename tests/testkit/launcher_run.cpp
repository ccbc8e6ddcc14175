/*
 * Starts the built launcher as a child with every signal at its default and its output in a file,
 * and tears down process trees as a hard kill would. LauncherProcess owns one child: the
 * constructor spawns it, wait() reaps it and clears pid_, running() looks without reaping, and the
 * destructor kills what is left. kill_process_tree learns descendants from the parent field of
 * /proc/<pid>/stat, freezes them with SIGSTOP until the list stops changing, kills them, then
 * checks each with process_ends.
 */
#include "testkit/launcher_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vorn::testkit {

namespace fs = std::filesystem;

// VORN_BINARY_DIR is required. argv points into program and args, so both must stay alive through
// the posix_spawn call.
LauncherProcess::LauncherProcess(const std::vector<std::string>& args) {
    const char* binary_dir = std::getenv("VORN_BINARY_DIR");
    if (!binary_dir) throw std::runtime_error("VORN_BINARY_DIR is not set");
    const std::string program = (fs::path(binary_dir) / "bin" / "vorn").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string log = (dir_ / "output").string();
    // A launcher that SIGQUIT ends leaves no core file; each test case is a process of its
    // own, so the limit stays with it.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in order in the child: stdout is opened on the log first, and only then is
    // stderr made a copy of it, so both share one offset in the one file.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask survive exec, so without these settings the launcher
    // would inherit whatever the test runner set.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
}

LauncherProcess::~LauncherProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool LauncherProcess::running() const {
    siginfo_t info{};
    // WNOWAIT leaves an exited child reapable, so a later wait() still gets its status. A failing
    // waitid, as after wait() has reaped the child, counts as not running.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid != pid_;
}

int LauncherProcess::wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    // With pid_ at -1, the destructor never signals a number that may since belong to another
    // process.
    pid_ = -1;
    return status;
}

namespace {

// Every process below root, from the parents that /proc records.
std::vector<pid_t> descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        // The state and then the parent follow the command name, which ends with the last ")".
        const auto close = line.rfind(')');
        // In "123 (a b) S 45 ..." the last ')' is followed by a space, the state and a space, so
        // the parent number starts four characters on, here 45.
        if (close == std::string::npos || close + 4 >= line.size()) continue;
        children.emplace(std::atoi(line.c_str() + close + 4), std::atoi(name.c_str()));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    // Depth-first walk over the parent map. The root itself is not in the result, and a process
    // that ended while /proc was read is missing from it.
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children.equal_range(parent);
        for (auto child = first; child != last; ++child) {
            found.push_back(child->second);
            pending.push_back(child->second);
        }
    }
    return found;
}

}  // namespace

void LauncherProcess::kill_outright() {
    kill_process_tree(pid_);
    // kill_process_tree leaves the launcher unreaped, so wait() reaps it here.
    wait();
}

std::string LauncherProcess::output() const {
    return read_file(dir_ / "output");
}

LauncherRun run_launcher(const std::vector<std::string>& args) {
    LauncherProcess launcher(args);
    const int status = launcher.wait();
    return {status, launcher.output()};
}

void kill_process_tree(pid_t root) {
    // All of them stopped first, so that none starts another while they are listed.
    ::kill(root, SIGSTOP);
    std::vector<pid_t> below;
    // Each round stops every process seen, then lists again. Two equal listings in a row end the
    // loop; with no descendants at all, the first empty listing equals the empty start after one
    // 20 ms pause.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<pid_t> now = descendants(root);
        for (const pid_t pid : now) ::kill(pid, SIGSTOP);
        if (now == below) break;
        below = std::move(now);
    }
    for (const pid_t pid : below) ::kill(pid, SIGKILL);
    ::kill(root, SIGKILL);
    for (const pid_t pid : below) {
        if (!process_ends(pid)) throw std::runtime_error("a process of the tree did not end");
    }
}

bool process_ends(pid_t pid, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    const fs::path stat = fs::path("/proc") / std::to_string(pid) / "stat";
    for (;;) {
        std::ifstream in(stat);
        std::string line;
        if (!in || !std::getline(in, line)) return true;
        // The state follows the command name, which ends with the last ")".
        const auto close = line.rfind(')');
        // The state letter sits two characters after the last ')'. 'Z' marks a zombie, which has
        // ended and only waits to be reaped.
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z')
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace vorn::testkit
