#include "vorn/runtime/removal_on_signal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

namespace {

// A run holds its temporary folder, and during the metadata fetch the tree being filled,
// an unpacking's hidden file and wget's home folder: four at once, with room to spare.
constexpr int kSlots = 8;
// Every catchable signal whose default action ends the process and that a user or a
// dropped session sends: Ctrl-C, kill, a closed SSH connection, Ctrl-\.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Children started and not yet reaped; pipelines leave a few running at a time.
constexpr int kChildSlots = 64;
// Deeper trees are left to the normal end of the run: each level holds a descriptor and
// a read buffer on the handler's stack.
constexpr int kMaxDepth = 128;

// Written by the owning thread with the signals blocked, read in the handler.
char slot_paths[kSlots][PATH_MAX];
volatile std::sig_atomic_t slot_used[kSlots] = {};
// Process ids of children that lead a group of their own, 0 for a free slot.
static_assert(sizeof(pid_t) <= sizeof(std::sig_atomic_t));
volatile std::sig_atomic_t child_groups[kChildSlots] = {};

std::mutex registry_mutex;
// Folders and children together: the handler is in place while either is registered.
int slots_in_use = 0;
std::array<struct sigaction, NSIG> previous{};
std::array<bool, NSIG> installed{};

// The record getdents64 fills; glibc's struct dirent differs from it on some platforms.
struct KernelDirent {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

void remove_entry(int parent_fd, const char* name, int depth);

// Empties the open directory; entries removed while the listing is read may hide others
// from it, so it is read again until a pass finds nothing.
void empty_directory(int fd, int depth) {
    alignas(KernelDirent) char buffer[2048];
    for (int pass = 0; pass < 8; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        bool found = false;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const KernelDirent*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                found = true;
                remove_entry(fd, name, depth + 1);
            }
        }
        if (!found) return;
    }
}

void remove_entry(int parent_fd, const char* name, int depth) {
    if (::unlinkat(parent_fd, name, 0) == 0 || errno != EISDIR) return;
    if (depth >= kMaxDepth) return;
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    empty_directory(fd, depth);
    ::close(fd);
    ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

extern "C" void remove_and_end(int signum) {
    // The children first, so that none goes on writing into a folder being removed. A
    // recorded child is not reaped yet, so its id still names its own group. TERM rather
    // than KILL: rpm finishes the part of a transaction it cannot leave half done.
    for (int slot = 0; slot < kChildSlots; ++slot) {
        const pid_t group = static_cast<pid_t>(child_groups[slot]);
        if (group <= 0) continue;
        ::killpg(group, SIGTERM);
        ::killpg(group, SIGCONT);
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slot_used[slot]) remove_entry(AT_FDCWD, slot_paths[slot], 0);
    }
    // Ends the process by the same signal once the handler returns (it is blocked now).
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signum, &default_action, nullptr);
    ::raise(signum);
}

// Blocks the handled signals in this thread and keeps the mask they replace in saved.
void block_handled_signals(sigset_t* saved) {
    sigset_t block;
    sigemptyset(&block);
    for (const int signum : kSignals) sigaddset(&block, signum);
    ::pthread_sigmask(SIG_BLOCK, &block, saved);
}

// The slot tables change only with the signals blocked in this thread.
class SignalsBlocked {
  public:
    SignalsBlocked() { block_handled_signals(&saved_); }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t saved_;
};

void install_where_default() {
    for (const int signum : kSignals) {
        struct sigaction current {};
        if (::sigaction(signum, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) sigaddset(&action.sa_mask, other);
        if (::sigaction(signum, &action, &previous[signum]) == 0) installed[signum] = true;
    }
}

// A handler put in place of this one since (the download's deferred handling) stays.
void uninstall() {
    for (const int signum : kSignals) {
        if (!installed[signum]) continue;
        installed[signum] = false;
        struct sigaction current {};
        if (::sigaction(signum, nullptr, &current) != 0 || current.sa_handler != remove_and_end)
            continue;
        ::sigaction(signum, &previous[signum], nullptr);
    }
}

void add_registration() {
    if (slots_in_use++ == 0) install_where_default();
}

void drop_registration() {
    if (--slots_in_use == 0) uninstall();
}

}  // namespace

// The mask is kept as a plain set: a member of the file-local SignalsBlocked would give
// this class, which the header names, a part that no other file could name.
struct ChildStart::Held {
    std::unique_lock<std::mutex> lock{registry_mutex};
    sigset_t saved{};
};

ChildStart::ChildStart() : held_(std::make_unique<Held>()) {
    block_handled_signals(&held_->saved);
}

ChildStart::~ChildStart() {
    ::pthread_sigmask(SIG_SETMASK, &held_->saved, nullptr);
}

void ChildStart::started(pid_t pid) {
    if (pid <= 0) return;
    for (int slot = 0; slot < kChildSlots; ++slot) {
        if (child_groups[slot] != 0) continue;
        child_groups[slot] = pid;
        add_registration();
        return;
    }
    // A full table leaves this child to end on its own, as every child did before.
}

void forget_child_group(pid_t pid) {
    if (pid <= 0) return;
    const std::lock_guard lock(registry_mutex);
    const SignalsBlocked blocked;
    for (int slot = 0; slot < kChildSlots; ++slot) {
        if (child_groups[slot] != pid) continue;
        child_groups[slot] = 0;
        drop_registration();
        return;
    }
}

RemovedOnSignal::RemovedOnSignal(const std::string& path) : slot_(-1) {
    if (path.empty() || path.size() >= PATH_MAX)
        throw ValueError("unusable path for removal: " + path);
    const std::lock_guard lock(registry_mutex);
    const SignalsBlocked blocked;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slot_used[slot]) continue;
        std::memcpy(slot_paths[slot], path.c_str(), path.size() + 1);
        slot_used[slot] = 1;
        slot_ = slot;
        break;
    }
    if (slot_ < 0) throw ValueError("too many folders to remove on a signal");
    add_registration();
}

RemovedOnSignal::~RemovedOnSignal() {
    const std::lock_guard lock(registry_mutex);
    const SignalsBlocked blocked;
    slot_used[slot_] = 0;
    drop_registration();
}

}  // namespace vorn::runtime
