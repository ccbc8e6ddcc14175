#include "vorn/logger/logger.hpp"

#include <algorithm>

#include "vorn/runtime/secret_mask.hpp"

namespace vorn::logger {

std::string level_name(Level level) {
    switch (level) {
        case Level::DEBUG: return "DEBUG";
        case Level::INFO: return "INFO";
        case Level::WARNING: return "WARNING";
        case Level::ERROR: return "ERROR";
        case Level::CRITICAL: return "CRITICAL";
    }
    return "NOTSET";
}

void Handler::handle(const Record& record) {
    if (static_cast<int>(record.level) >= static_cast<int>(level_)) emit(record);
}

void MemoryHandler::emit(const Record& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

std::vector<Record> MemoryHandler::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> MemoryHandler::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& record : records_) out.push_back(record.message);
    return out;
}

void MemoryHandler::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
    std::lock_guard lock(mutex_);
    handlers_.push_back(std::move(handler));
}

void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard lock(mutex_);
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

std::size_t Logger::handler_count() const {
    std::lock_guard lock(mutex_);
    return handlers_.size();
}

void Logger::log(Level level, std::string message) {
    // A repository address may carry a password ("http://user:password@host"), and a
    // program's output the credentials it sent: whichever component logs them, no log file
    // and no terminal shows them.
    message = runtime::mask_secrets(message);
    const Record record{level, std::move(message), std::chrono::system_clock::now()};
    std::vector<std::shared_ptr<Handler>> handlers;
    {
        std::lock_guard lock(mutex_);
        handlers = handlers_;
    }
    for (const auto& handler : handlers) handler->handle(record);
}

Logger& log() {
    static Logger instance;
    return instance;
}

}  // namespace vorn::logger
