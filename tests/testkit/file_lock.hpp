#pragma once

#include <filesystem>

namespace vorn::testkit {

// An exclusive flock on a file, held for the object's life. Test processes that ctest
// starts together use it to build a shared fixture once instead of each on its own.
class FileLock {
  public:
    explicit FileLock(const std::filesystem::path& path);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace vorn::testkit
