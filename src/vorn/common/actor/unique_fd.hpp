#pragma once
// One open file descriptor, closed when the owner goes. Every descriptor the library
// opens is close-on-exec, so the programs it starts never inherit them.
#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace vorn::actor::detail {

class UniqueFd {
  public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept;
    // Closes now and raises runtime::OSError when the close fails.
    void close();

  private:
    int fd_ = -1;
};

// open(2) with O_CLOEXEC added; raises runtime::OSError naming path on failure.
UniqueFd open_file(const std::string& path, int flags, mode_t mode = 0600);
// Writes all of text, resuming after partial writes; raises runtime::OSError.
void write_all(int fd, std::string_view text, const std::string& path);
// Reads from fd to end of file; raises runtime::OSError.
std::string read_all(int fd, const std::string& path);

}  // namespace vorn::actor::detail
