#pragma once
// A logger adapter that puts "[prefix]: " in front of every message.
#include <map>
#include <string>
#include <utility>

#include "vorn/logger/logger.hpp"

namespace vorn::journal_bridge {

class JournalBridge {
public:
    using Options = std::map<std::string, std::string>;

    template <typename Prefix>
    JournalBridge(logger::Logger& wrapped, const Prefix& prefix)
        : logger_(wrapped), prefix_(runtime::detail::to_text(prefix)) {}

    std::pair<std::string, Options> process(const std::string& msg, Options kwargs) const;

    const std::map<std::string, std::string>& extra() const { return extra_; }
    const std::string& prefix() const { return prefix_; }

    // The message gets its prefix first; the wrapped logger then fills the placeholders.
    template <typename... Args>
    void log(logger::Level level, const std::string& msg, const Args&... args) {
        logger_.log(level, runtime::percent_format(process(msg, {}).first, args...));
    }
    template <typename... Args>
    void debug(const std::string& msg, const Args&... args) { log(logger::Level::DEBUG, msg, args...); }
    template <typename... Args>
    void info(const std::string& msg, const Args&... args) { log(logger::Level::INFO, msg, args...); }
    template <typename... Args>
    void warning(const std::string& msg, const Args&... args) { log(logger::Level::WARNING, msg, args...); }
    template <typename... Args>
    void error(const std::string& msg, const Args&... args) { log(logger::Level::ERROR, msg, args...); }
    template <typename... Args>
    void critical(const std::string& msg, const Args&... args) { log(logger::Level::CRITICAL, msg, args...); }

private:
    logger::Logger& logger_;
    std::map<std::string, std::string> extra_;
    std::string prefix_;
};

}  // namespace vorn::journal_bridge
