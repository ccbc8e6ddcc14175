#include "vorn/migration_audit/component/command/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "vorn/migration_audit/component/command.hpp"
#include "vorn/runtime/deferred_signals.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/removal_on_signal.hpp"

extern char** environ;

namespace vorn::command::detail {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) runtime::raise_os_error(errno);
    return {Fd(fds[0]), Fd(fds[1])};
}

namespace {

// Spawn attributes and file actions, released when the object goes.
class SpawnSetup {
  public:
    SpawnSetup() {
        posix_spawnattr_init(&attr_);
        posix_spawn_file_actions_init(&actions_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawnattr_t* attr() { return &attr_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }

  private:
    posix_spawnattr_t attr_;
    posix_spawn_file_actions_t actions_;
};

// The name part of a "NAME=value" entry, with its "=".
std::string_view entry_name(std::string_view entry) {
    return entry.substr(0, entry.find('=') + 1);
}

// The caller's environment with the C locale: the answers of rpm, yum, grep and nm are
// read by their English texts ("no package provides", "not owned by any package"), which
// a translated program would not print. The entries the caller added for this one child
// replace the inherited ones of their names.
class ChildEnvironment {
  public:
    explicit ChildEnvironment(const std::vector<std::string>* added) {
        std::vector<std::string_view> replaced{"LC_ALL=", "LANGUAGE="};
        if (added) {
            for (const auto& entry : *added) replaced.push_back(entry_name(entry));
        }
        for (char** item = environ; *item; ++item) {
            const std::string_view entry(*item);
            if (std::find(replaced.begin(), replaced.end(), entry_name(entry)) != replaced.end())
                continue;
            items_.emplace_back(entry);
        }
        if (added) items_.insert(items_.end(), added->begin(), added->end());
        items_.emplace_back("LC_ALL=C");
        for (auto& item : items_) pointers_.push_back(item.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return pointers_.data(); }

  private:
    std::vector<std::string> items_;
    std::vector<char*> pointers_;
};

// Spawn attributes cannot set a resource limit, and one set from outside once the program
// runs would race its first writes. A child inherits the runner's soft limits, so those
// are lowered for the moment of the spawn. posix_spawn shares the runner's memory until
// the exec, where a fork would leave every page of the runner's large heap to fault once
// on its next write. The hard limits stay as they are, so the runner takes its own back;
// a program could raise its soft limit again, which the downloaders run here never do.
class ChildFileLimits {
  public:
    explicit ChildFileLimits(std::uint64_t max_file_size) {
        if (::getrlimit(RLIMIT_FSIZE, &file_) != 0 || ::getrlimit(RLIMIT_CORE, &core_) != 0)
            runtime::raise_os_error(errno);
        if (!lower(RLIMIT_FSIZE, file_, max_file_size) || !lower(RLIMIT_CORE, core_, 0)) {
            const int error = errno;
            restore();
            runtime::raise_os_error(error);
        }
    }
    ~ChildFileLimits() { restore(); }
    ChildFileLimits(const ChildFileLimits&) = delete;
    ChildFileLimits& operator=(const ChildFileLimits&) = delete;

  private:
    static bool lower(int resource, const rlimit& current, rlim_t wanted) {
        const rlimit lowered{std::min<rlim_t>(wanted, current.rlim_cur), current.rlim_max};
        return ::setrlimit(resource, &lowered) == 0;
    }
    void restore() const {
        ::setrlimit(RLIMIT_FSIZE, &file_);
        ::setrlimit(RLIMIT_CORE, &core_);
    }

    rlimit file_{};
    rlimit core_{};
};

// The lowest descriptor the child gets no copy onto.
constexpr int kFirstUncopiedDescriptor = kFirstExtraDescriptor + 1;

// A descriptor the child gets a copy of must lie clear of the numbers 0 to 3 that the
// copies fill: one made before it would overwrite it there. A runner started with a
// standard stream closed gets its pipes on those numbers. A copy above them, kept in
// copies until the spawn is done, stands in for such a descriptor.
int clear_of_copies(int fd, std::vector<Fd>& copies) {
    if (fd >= kFirstUncopiedDescriptor) return fd;
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, kFirstUncopiedDescriptor);
    if (copy < 0) runtime::raise_os_error(errno);
    copies.emplace_back(copy);
    return copy;
}

std::mutex abandoned_mutex;
std::vector<pid_t> abandoned_children;

// Reaps pid once it has ended (waiting for that unless no_hang), after it has left the
// groups a signal ends: its id may name another process as soon as it is reaped. Returns
// pid when reaped, 0 when it still runs, -1 with errno set on failure.
pid_t reap(pid_t pid, int* status, bool no_hang) {
    siginfo_t info{};
    const int options = WEXITED | WNOWAIT | (no_hang ? WNOHANG : 0);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0) {
        // Reaped by the system already (SIGCHLD ignored by whoever started vorn).
        if (errno == ECHILD) runtime::forget_child_group(pid);
        return -1;
    }
    if (info.si_pid != pid) return 0;
    runtime::forget_child_group(pid);
    return ::waitpid(pid, status, 0);
}

}  // namespace

StartedChild start_child(const ChildSpec& spec) {
    const auto& args = *spec.argv;
    const auto holds_null = [](const std::string& text) {
        return text.find('\0') != std::string::npos;
    };
    if (std::any_of(args.begin(), args.end(), holds_null) ||
        (spec.environment &&
         std::any_of(spec.environment->begin(), spec.environment->end(), holds_null))) {
        throw runtime::ValueError("embedded null byte");
    }
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    Pipe out = make_pipe();
    Pipe err;
    Fd devnull;
    if (spec.discard_stderr) {
        devnull = Fd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!devnull) runtime::raise_os_error(errno, "/dev/null");
    } else {
        err = make_pipe();
    }
    std::vector<Fd> copies;
    const int stdout_fd = clear_of_copies(out.write.get(), copies);
    const int stderr_fd =
        clear_of_copies(spec.discard_stderr ? devnull.get() : err.write.get(), copies);

    // A new session, default SIGPIPE and SIGXFSZ, an empty signal mask, and only the
    // three standard streams passed on, and descriptor 3 where one is given.
    SpawnSetup setup;
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(setup.attr(), &defaults);
    posix_spawnattr_setsigmask(setup.attr(), &empty);
    posix_spawnattr_setflags(setup.attr(),
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (spec.stdin_fd) {
        posix_spawn_file_actions_adddup2(setup.actions(), clear_of_copies(*spec.stdin_fd, copies),
                                         STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(setup.actions(), stdout_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(setup.actions(), stderr_fd, STDERR_FILENO);
    if (spec.extra_fd) {
        posix_spawn_file_actions_adddup2(setup.actions(), clear_of_copies(*spec.extra_fd, copies),
                                         kFirstExtraDescriptor);
    }
    posix_spawn_file_actions_addclosefrom_np(
        setup.actions(), spec.extra_fd ? kFirstUncopiedDescriptor : kFirstExtraDescriptor);

    const ChildEnvironment environment(spec.environment);
    pid_t pid = -1;
    {
        // The child is in a session of its own, out of reach of the terminal's signals:
        // the run's own handling of them ends its group.
        runtime::ChildStart start;
        std::optional<ChildFileLimits> limits;
        if (spec.max_file_size) limits.emplace(*spec.max_file_size);
        const int rc = ::posix_spawnp(&pid, argv[0], setup.actions(), setup.attr(), argv.data(),
                                      environment.get());
        limits.reset();
        if (rc != 0) runtime::raise_os_error(rc, args[0]);
        start.started(pid);
    }
    out.write.reset();
    err.write.reset();
    return {pid, std::move(out.read), std::move(err.read)};
}

WaitResult wait_child(StartedChild& child,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
    using clock = std::chrono::steady_clock;
    WaitResult result;
    const auto remaining_ms = [&]() -> int {
        if (!deadline) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    };
    char buffer[65536];
    while (child.stdout_read || child.stderr_read) {
        // A signal whose handling ends the run (see deferred_signals.hpp) unwinds from here.
        runtime::dispatch_pending_signals();
        pollfd fds[3];
        int count = 0;
        if (child.stdout_read) fds[count++] = {child.stdout_read.get(), POLLIN, 0};
        if (child.stderr_read) fds[count++] = {child.stderr_read.get(), POLLIN, 0};
        const int streams = count;
        fds[count++] = {runtime::signal_wake_fd(), POLLIN, 0};
        const int timeout = remaining_ms();
        if (deadline && timeout == 0) {
            result.timed_out = true;
            return result;
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            runtime::raise_os_error(errno);
        }
        if (ready == 0) continue;
        for (int i = 0; i < streams; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Fd& source =
                fds[i].fd == child.stdout_read.get() ? child.stdout_read : child.stderr_read;
            std::string& sink = &source == &child.stdout_read ? result.out : result.err;
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got > 0) {
                sink.append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                source.reset();
            }
        }
    }
    while (true) {
        const pid_t done = reap(child.pid, &result.status, deadline.has_value());
        if (done == child.pid) return result;
        if (done < 0 && errno != EINTR) runtime::raise_os_error(errno);
        runtime::dispatch_pending_signals();
        if (deadline && clock::now() >= *deadline) {
            result.timed_out = true;
            return result;
        }
        if (deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void abandon(pid_t pid) {
    std::lock_guard lock(abandoned_mutex);
    abandoned_children.push_back(pid);
}

void reap_abandoned() {
    std::lock_guard lock(abandoned_mutex);
    std::erase_if(abandoned_children, [](pid_t pid) {
        int status;
        const pid_t done = reap(pid, &status, true);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

}  // namespace vorn::command::detail
