#pragma once
// The facade's eleven knowledge-base paths in the order in which check() tests them.
#include <optional>
#include <string>
#include <vector>

#include "vorn/migration_audit/database/db_handler/host_store_broker.hpp"

namespace vorn::testkit {

inline std::vector<std::optional<std::string>> paths_in_check_order(
    const host_store_broker::HostStoreBroker& broker) {
    return {broker.src_os_json_path,       broker.target_os_json_path,
            broker.double_os_json_path,    broker.src_os_filelists_path,
            broker.src_os_primary_path,    broker.target_os_filelists_path,
            broker.target_os_primary_path, broker.double_os_src_path,
            broker.double_os_target_path,  broker.double_os_src_target_path,
            broker.jdk_api_data_path};
}

}  // namespace vorn::testkit
