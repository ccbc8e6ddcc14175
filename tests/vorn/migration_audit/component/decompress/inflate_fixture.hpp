#pragma once
// Real archives for the extractor tests: shell one-liners with tar, bzip2 and gzip, and
// a tiny tmpfs for free-space limits (the tests run as root in a private namespace).
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/component/command.hpp"

namespace vorn::inflate_test {

// Runs a shell line inside dir and fails the test setup when it does not succeed.
inline void sh(const std::filesystem::path& dir, const std::string& line) {
    const auto run =
        command::Command::run_single_cmd_status({"sh", "-c", "cd \"$0\" && " + line, dir.string()});
    if (run.returncode != 0) throw std::runtime_error("fixture command failed: " + line);
}

inline std::string cwd() {
    return std::filesystem::current_path().string();
}

// A tmpfs with the given mount options ("size=64k") on a fresh folder, unmounted when
// the object goes.
class TinyMount {
  public:
    explicit TinyMount(const std::string& options) : path_(dir_ / "tiny") {
        std::filesystem::create_directory(path_);
        if (::mount("vorn-tiny", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            throw std::runtime_error("cannot mount a tmpfs");
        }
    }
    ~TinyMount() { ::umount2(path_.c_str(), MNT_DETACH); }
    const std::filesystem::path& path() const { return path_; }

  private:
    testkit::TempDir dir_;
    std::filesystem::path path_;
};

}  // namespace vorn::inflate_test
