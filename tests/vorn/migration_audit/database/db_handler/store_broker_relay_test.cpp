// The registry hands out the one query facade of the process.
#include "vorn/migration_audit/database/db_handler/store_broker_relay.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/database/db_handler/broker_paths.hpp"
#include "vorn/migration_audit/database/installed_kb.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::store_broker_relay {
namespace {

using testkit::kSampleSource;
using testkit::paths_in_check_order;

// Checks that the relay gives out one HostStoreBroker for the local_db constant and its literal
// name. Other names throw, with the name placed into the message, and a check through one
// reference is seen through later lookups.
TEST(StoreBrokerRelayTest, HandsOutTheOneFacade) {
    auto& relay = store_broker_relay::store_broker_relay;
    HostStoreBroker& first = relay.get_db_handler_obj(StoreBrokerRelay::local_db);
    // Before any check, every path the broker checks is expected to be empty.
    for (const auto& path : paths_in_check_order(first)) EXPECT_FALSE(path.has_value());
    EXPECT_EQ(&relay.get_db_handler_obj("local_db"), &first);
    const std::vector<std::pair<std::string, std::string>> failures = {
        {StoreBrokerRelay::remote_db, "no remote_db db handler"}, {"", "no  db handler"}};
    // The empty name yields a message with two spaces, because the name sits between "no " and "
    // db handler".
    for (const auto& [name, message] : failures) {
        try {
            relay.get_db_handler_obj(name);
            FAIL() << name;
        } catch (const BaseCustomException& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    EXPECT_EQ(&relay.get_db_handler_obj(StoreBrokerRelay::local_db),
              &first);  // the lock was released
    // One caller's check sets the paths every caller sees.
    testkit::install_sample_kb();
    // check() is called on the first reference, and the next lookup sees its src_os_primary_path,
    // so the paths live in the one object shared by all callers.
    first.check();
    EXPECT_EQ(relay.get_db_handler_obj(StoreBrokerRelay::local_db).src_os_primary_path,
              testkit::installed_primary(kSampleSource));
}

}  // namespace
}  // namespace vorn::store_broker_relay
