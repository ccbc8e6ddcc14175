/*
 * Runs a program without a shell through posix_spawnp, in a given working directory, with its
 * stdout and stderr merged into one pipe. excute_program sets up the pipe, the descriptors and the
 * signal state, then returns a ChildProcess that owns the child's pid and the pipe's read end.
 * read_output drains that pipe to end of file, and wait then collects the status. shell_cmd
 * follows that order: it runs in "/", reads, waits and logs every output line at debug level.
 */
#include "vorn/common/actor/command_execution.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "vorn/common/actor/output_lines.hpp"
#include "vorn/common/actor/spawn_settings.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/deferred_signals.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

extern char** environ;

namespace vorn::actor {

namespace {

// The posix_spawn functions return an error number instead of setting errno, hence this helper.
void check(int error) {
    if (error != 0) runtime::raise_os_error(error);
}

// Both ends are created with O_CLOEXEC, and the destructor closes whichever ends the object still
// owns.
class Pipe {
  public:
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) runtime::raise_os_error(errno);
    }
    ~Pipe() {
        for (int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    // Hands the read end to the caller and leaves -1 behind, so the destructor does not close it;
    // the write end stays and closes with the Pipe.
    int take_read_end() { return std::exchange(fds_[0], -1); }

  private:
    int fds_[2] = {-1, -1};
};

// The pointers point into items, which must outlive their use; the trailing nullptr ends the list
// as exec requires, and the const_cast is needed only because the spawn API takes char* arrays.
std::vector<char*> c_strings(const std::vector<std::string>& items) {
    std::vector<char*> pointers;
    pointers.reserve(items.size() + 1);
    for (const auto& item : items) pointers.push_back(const_cast<char*>(item.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

void require_directory(const std::string& root) {
    struct stat status {};
    // Checked ahead of the spawn, so a missing root or one that is not a directory is reported
    // with its path.
    if (::stat(root.c_str(), &status) != 0) runtime::raise_os_error(errno, root);
    if (!S_ISDIR(status.st_mode)) runtime::raise_os_error(ENOTDIR, root);
}

}  // namespace

// The moved-from object is left with pid -1 and fd -1, so its destructor closes and reaps nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_fd_(std::exchange(other.output_fd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = std::exchange(other.pid_, -1);
        output_fd_ = std::exchange(other.output_fd_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    release();
}

void ChildProcess::release() noexcept {
    if (output_fd_ >= 0) ::close(std::exchange(output_fd_, -1));
    // A child not yet waited for is reaped only if it has already ended; WNOHANG never blocks.
    if (pid_ > 0 && !status_) {
        int raw = 0;
        ::waitpid(pid_, &raw, WNOHANG);
    }
    pid_ = -1;
}

std::string ChildProcess::read_output() {
    std::string output;
    char buffer[65536];
    // Loops until end of file, which comes once every copy of the write end is closed.
    while (output_fd_ >= 0) {
        runtime::wait_readable(output_fd_);
        const ssize_t count =
            runtime::retry_on_interrupt([&] { return ::read(output_fd_, buffer, sizeof buffer); });
        if (count < 0) runtime::raise_os_error(errno);
        // At end of file the descriptor is closed and set to -1, so a second call returns "" at
        // once.
        if (count == 0) {
            ::close(std::exchange(output_fd_, -1));
            break;
        }
        output.append(buffer, static_cast<std::size_t>(count));
    }
    return output;
}

int ChildProcess::wait() {
    if (status_) return *status_;
    int raw = 0;
    if (runtime::retry_on_interrupt([&] { return ::waitpid(pid_, &raw, 0); }) < 0) {
        runtime::raise_os_error(errno);
    }
    // An exit status is kept as it is, while a signal becomes its negated number, so a child
    // killed by SIGKILL (9) gives -9; the result is cached for later calls.
    status_ = WIFSIGNALED(raw) ? -WTERMSIG(raw) : WEXITSTATUS(raw);
    return *status_;
}

ChildProcess excute_program(const Argv& cmd, const std::string& root,
                            const ProgramOptions& options) {
    logger::log().debug("Running... %s", runtime::list_repr(cmd));
    if (cmd.empty()) throw runtime::ValueError("empty command");
    require_directory(root);

    Pipe output;
    detail::SpawnSettings settings;
    // Both stdout and stderr go to the write end, so the output arrives interleaved as the child
    // writes it. dup2 clears close-on-exec on the copies, so they survive the exec while the
    // O_CLOEXEC originals close.
    check(
        ::posix_spawn_file_actions_adddup2(settings.actions(), output.write_end(), STDOUT_FILENO));
    check(
        ::posix_spawn_file_actions_adddup2(settings.actions(), output.write_end(), STDERR_FILENO));
    check(::posix_spawn_file_actions_addchdir_np(settings.actions(), root.c_str()));
    // Closes every descriptor above 2 in the child, so it inherits only the three standard ones.
    check(::posix_spawn_file_actions_addclosefrom_np(settings.actions(), STDERR_FILENO + 1));

    // SIGPIPE and SIGXFSZ are set back to their default action and the signal mask is emptied, so
    // the child does not inherit them ignored or blocked from this process.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    check(::posix_spawnattr_setsigdefault(settings.attributes(), &defaults));
    check(::posix_spawnattr_setsigmask(settings.attributes(), &no_mask));
    check(::posix_spawnattr_setflags(settings.attributes(),
                                     POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

    auto argv = c_strings(cmd);
    // With options.env the child gets exactly those entries; otherwise it inherits this process's
    // environ.
    std::vector<char*> envp;
    if (options.env) envp = c_strings(*options.env);
    pid_t pid = -1;
    const int error =
        ::posix_spawnp(&pid, cmd.front().c_str(), settings.actions(), settings.attributes(),
                       argv.data(), options.env ? envp.data() : environ);
    // A spawn error names the program, for example ENOENT when it is not found on PATH.
    if (error != 0) runtime::raise_os_error(error, cmd.front());
    // The Pipe's destructor then closes the parent's write end; without that, read_output would
    // never see end of file.
    return ChildProcess(pid, output.take_read_end());
}

ShellResult shell_cmd(const Argv& command) {
    std::string raw;
    int status = 0;
    try {
        // The output is read to the end before waiting, because a child whose output fills the
        // pipe blocks on writing, so waiting first could hang both processes.
        ChildProcess child = excute_program(command, "/");
        raw = child.read_output();
        status = child.wait();
    } catch (const runtime::OSError& error) {
        // Only OS errors are logged here, naming the program, and they are then rethrown
        // unchanged.
        logger::log().error("Error running %s: %s", command.front(), error.what());
        throw;
    }
    std::string text = runtime::to_valid_utf8(raw);
    // A final newline is added when it is missing, so "a\nb" becomes "a\nb\n"; empty output stays
    // empty.
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    for (const auto& line : detail::output_lines(text)) {
        logger::log().debug(detail::strip_unicode_space(line));
    }
    return {status, std::move(text)};
}

}  // namespace vorn::actor
