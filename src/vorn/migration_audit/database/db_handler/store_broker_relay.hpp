#pragma once
// The process-wide registry that hands out the one knowledge-base query facade, so that
// every caller shares the paths that one caller's check() computed.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"

namespace vorn::store_broker_relay {

using host_store_broker::HostStoreBroker;

class StoreBrokerRelay {
  public:
    static const std::string local_db;   // "local_db": the only name registered
    static const std::string remote_db;  // "remote_db": declared, never registered

    // Creates the facade and registers it under local_db.
    StoreBrokerRelay();
    StoreBrokerRelay(const StoreBrokerRelay&) = delete;
    StoreBrokerRelay& operator=(const StoreBrokerRelay&) = delete;

    // The handler registered under `name`; BaseCustomException "no <name> db handler"
    // when none is.
    HostStoreBroker& get_db_handler_obj(const std::string& name);

  private:
    void _register();

    std::map<std::string, std::shared_ptr<HostStoreBroker>> _db_handler_map;
    std::mutex _thread_lock;
};

// The one registry of the process, created when the module is loaded.
extern StoreBrokerRelay& store_broker_relay;

}  // namespace vorn::store_broker_relay
