/*
 * Keeps the store in a function-local static created on first use, so it exists before any caller
 * reaches it, even during module loading.
 */
#include "vorn/common/shared_vars.hpp"

#include <map>

namespace vorn::shared_vars {

namespace {
std::map<std::string, std::any>& global_dict() {
    static std::map<std::string, std::any> store;
    return store;
}
}  // namespace

void shared_vars_init() {
    global_dict() = {};
}

void set_value(const std::string& key, std::any value) {
    global_dict()[key] = std::move(value);
}

std::any get_value(const std::string& key, std::any default_val) {
    const auto& store = global_dict();
    const auto it = store.find(key);
    // The value is returned by value, so callers get a copy and never a reference into the store.
    return it == store.end() ? default_val : it->second;
}

}  // namespace vorn::shared_vars
