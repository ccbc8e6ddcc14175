/*
 * Moves the calling process into its own mount namespace and covers system folders with in-memory
 * mounts, so a test's writes never reach the machine. mount_or_throw turns a failing mount(2) into
 * an exception with errno's text; throwaway_tree lays an empty tmpfs on a folder, and overlay
 * stacks a writable layer whose upper and work folders live in the /mnt scratch tmpfs.
 */
#include "testkit/sandbox.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "testkit/testkit.hpp"

namespace vorn::testkit {

namespace fs = std::filesystem;

namespace {

void mount_or_throw(const char* source, const fs::path& target, const char* type,
                    unsigned long flags, const std::string& options) {
    if (::mount(source, target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) !=
        0) {
        throw std::runtime_error("sandbox: cannot mount " + std::string(type ? type : "") + " on " +
                                 target.string() + ": " + std::strerror(errno));
    }
}

void throwaway_tree(const fs::path& dir) {
    fs::create_directories(dir);
    mount_or_throw("vorn-sandbox", dir, "tmpfs", 0, "mode=0755");
}

// Writes to lower land in a folder of the scratch tree and vanish with it.
void overlay(const char* name, const fs::path& lower, const fs::path& scratch) {
    // For /etc these are /mnt/etc-upper and /mnt/etc-work, both on the scratch tmpfs, as overlayfs
    // wants upper and work on one filesystem.
    const fs::path upper = scratch / (lower.filename().string() + "-upper");
    const fs::path work = scratch / (lower.filename().string() + "-work");
    fs::create_directories(upper);
    fs::create_directories(work);
    mount_or_throw(
        name, lower, "overlay", 0,
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string());
}

}  // namespace

void enter_sandbox() {
    if (in_sandbox()) return;
    if (::unshare(CLONE_NEWNS) != 0)
        throw std::runtime_error(std::string("sandbox: no private mount namespace: ") +
                                 std::strerror(errno));
    // Recursively private propagation keeps every mount made below from spreading back into the
    // namespace the process left.
    mount_or_throw(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, "");
    const fs::path scratch = "/mnt";
    // Mounted before the overlays, whose upper and work folders it holds.
    mount_or_throw("vorn-scratch", scratch, "tmpfs", 0, "mode=0755");
    overlay("vorn-etc", "/etc", scratch);
    overlay("vorn-sbin", "/usr/sbin", scratch);
    for (const char* dir : {"/opt", "/var/log", "/boot", "/var/cache/dnf", "/var/lib/dnf"})
        throwaway_tree(dir);
    throwaway_tree("/etc/q7Norvane");
    ::setenv("VORN_SANDBOXED", "1", 1);
}

}  // namespace vorn::testkit
