#pragma once
// A size-rotating log file, part of the platform's logging facility.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "vorn/logger/logger.hpp"

namespace vorn::logger {

// "2024-05-17 14:03:27,518": local time with milliseconds.
std::string format_time(std::chrono::system_clock::time_point time);

// Writes formatted lines to a file opened for appending. Before a line is written, when
// the file's size plus the line (with its end) reaches max_bytes, the file becomes
// <path>.1, older copies move up by one and copies past backup_count are dropped.
class RotatingFileHandler : public Handler {
public:
    using Formatter = std::function<std::string(const Record&)>;

    RotatingFileHandler(std::string path, std::int64_t max_bytes, int backup_count, Formatter formatter);
    ~RotatingFileHandler() override;
    RotatingFileHandler(const RotatingFileHandler&) = delete;
    RotatingFileHandler& operator=(const RotatingFileHandler&) = delete;

    const std::string& path() const { return path_; }

protected:
    void emit(const Record& record) override;

private:
    void open();
    void rotate();

    std::string path_;
    std::int64_t max_bytes_;
    int backup_count_;
    Formatter formatter_;
    std::mutex mutex_;
    std::FILE* stream_ = nullptr;
};

}  // namespace vorn::logger
