/*
 * Maps a distribution name onto one of the run's two sides and guards the facade paths that only
 * check() fills in.
 */
#include "vorn/migration_audit/database/db_handler/host_store_broker/distribution_choice.hpp"

#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/logs.hpp"

namespace vorn::host_store_broker::detail {

using shared_trait::shared_trait;

std::optional<Side> choose_side(const std::string& os_name) {
    // When both run names are equal, that name always maps to Source.
    if (os_name == shared_trait.src_os_name) return Side::Source;
    if (os_name == shared_trait.target_os_name) return Side::Target;
    logs::LOG.warning("unsupported os " + os_name);
    return std::nullopt;
}

const std::string& checked(const std::optional<std::string>& path) {
    if (!path)
        throw BaseCustomException("the knowledge base has not been checked: call check() first");
    return *path;
}

}  // namespace vorn::host_store_broker::detail
