/*
 * Keeps a process-wide registry of named HostStoreBroker facades guarded by a mutex. The relay is
 * built once by instance(), and its constructor registers one facade under "local_db"; asking for
 * a name not in the map makes get_db_handler_obj throw.
 */
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"

#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::store_broker_relay {

const std::string StoreBrokerRelay::local_db = "local_db";
const std::string StoreBrokerRelay::remote_db = "remote_db";

StoreBrokerRelay::StoreBrokerRelay() {
    _register();
}

HostStoreBroker& StoreBrokerRelay::get_db_handler_obj(const std::string& name) {
    const std::lock_guard lock(_thread_lock);
    const auto it = _db_handler_map.find(name);
    if (it == _db_handler_map.end()) throw BaseCustomException("no " + name + " db handler");
    // The reference stays valid for as long as the map holds its shared_ptr.
    return *it->second;
}

void StoreBrokerRelay::_register() {
    const std::lock_guard lock(_thread_lock);
    _db_handler_map[local_db] = std::make_shared<HostStoreBroker>();
}

namespace {

StoreBrokerRelay& instance() {
    // A function-local static is built on the first call, and its initialization is thread-safe.
    static StoreBrokerRelay relay;
    return relay;
}

}  // namespace

StoreBrokerRelay& store_broker_relay = instance();

}  // namespace vorn::store_broker_relay
