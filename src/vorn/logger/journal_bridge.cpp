#include "vorn/logger/journal_bridge.hpp"

namespace vorn::journal_bridge {

std::pair<std::string, JournalBridge::Options> JournalBridge::process(const std::string& msg, Options kwargs) const {
    return {"[" + prefix_ + "]: " + msg, std::move(kwargs)};
}

}  // namespace vorn::journal_bridge
