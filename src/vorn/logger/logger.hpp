#pragma once
// Stand-in for vorn.logger, the platform's process-wide logger `log`.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/runtime/text.hpp"

namespace vorn::logger {

enum class Level { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

std::string level_name(Level level);

struct Record {
    Level level;
    std::string message;
    std::chrono::system_clock::time_point created;
};

// One output of the logger; it writes each record whose level it admits.
class Handler {
public:
    virtual ~Handler() = default;
    void set_level(Level level) { level_ = level; }
    Level level() const { return level_; }
    void handle(const Record& record);

protected:
    virtual void emit(const Record& record) = 0;

private:
    Level level_ = Level::DEBUG;
};

// A handler that keeps every record in memory, for callers that inspect what was logged.
class MemoryHandler : public Handler {
public:
    std::vector<Record> records() const;
    std::vector<std::string> messages() const;
    void clear();

protected:
    void emit(const Record& record) override;

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

class Logger {
public:
    void add_handler(std::shared_ptr<Handler> handler);
    void remove_handler(const std::shared_ptr<Handler>& handler);
    std::size_t handler_count() const;

    void log(Level level, std::string message);
    template <typename... Args>
    void debug(std::string_view format, const Args&... args) {
        log(Level::DEBUG, runtime::percent_format(format, args...));
    }
    template <typename... Args>
    void info(std::string_view format, const Args&... args) {
        log(Level::INFO, runtime::percent_format(format, args...));
    }
    template <typename... Args>
    void warning(std::string_view format, const Args&... args) {
        log(Level::WARNING, runtime::percent_format(format, args...));
    }
    template <typename... Args>
    void error(std::string_view format, const Args&... args) {
        log(Level::ERROR, runtime::percent_format(format, args...));
    }
    template <typename... Args>
    void critical(std::string_view format, const Args&... args) {
        log(Level::CRITICAL, runtime::percent_format(format, args...));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// The one logger of the process.
Logger& log();

}  // namespace vorn::logger
