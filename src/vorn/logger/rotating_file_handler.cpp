#include "vorn/logger/rotating_file_handler.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "vorn/runtime/errors.hpp"

namespace vorn::logger {

std::string format_time(std::chrono::system_clock::time_point time) {
    const auto since_epoch = time.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
    const std::time_t t = seconds.count();
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buffer + n, sizeof buffer - n, ",%03d", static_cast<int>(millis));
    return buffer;
}

RotatingFileHandler::RotatingFileHandler(std::string path, std::int64_t max_bytes, int backup_count,
                                         Formatter formatter)
    : path_(std::move(path)),
      max_bytes_(max_bytes),
      backup_count_(backup_count),
      formatter_(std::move(formatter)) {
    open();
}

RotatingFileHandler::~RotatingFileHandler() {
    if (stream_) std::fclose(stream_);
}

void RotatingFileHandler::open() {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) runtime::raise_os_error(errno, path_);
    stream_ = ::fdopen(fd, "a");
    if (!stream_) {
        const int err = errno;
        ::close(fd);
        runtime::raise_os_error(err, path_);
    }
}

void RotatingFileHandler::rotate() {
    std::fclose(stream_);
    stream_ = nullptr;
    if (backup_count_ > 0) {
        for (int i = backup_count_ - 1; i >= 1; --i) {
            const std::string from = path_ + "." + std::to_string(i);
            const std::string to = path_ + "." + std::to_string(i + 1);
            if (::access(from.c_str(), F_OK) == 0) {
                ::unlink(to.c_str());
                ::rename(from.c_str(), to.c_str());
            }
        }
        const std::string first = path_ + ".1";
        ::unlink(first.c_str());
        ::rename(path_.c_str(), first.c_str());
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) stream_ = ::fdopen(fd, "a");
}

void RotatingFileHandler::emit(const Record& record) {
    const std::string line = formatter_(record) + "\n";
    std::lock_guard lock(mutex_);
    if (!stream_) open();
    if (max_bytes_ > 0) {
        // An append stream's position says nothing before its first write: ask the file.
        struct stat info {};
        if (::fstat(::fileno(stream_), &info) == 0 &&
            info.st_size + static_cast<std::int64_t>(line.size()) >= max_bytes_) {
            rotate();
        }
    }
    if (!stream_) return;
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fflush(stream_);
}

}  // namespace vorn::logger
