#include "vorn/migration_audit/datastruct/target_record_access/download_credentials.hpp"

#include "vorn/migration_audit/datastruct/target_record_access/address_credentials.hpp"

namespace vorn::target_record_access {

DownloadCredentials::DownloadCredentials(const std::string& address) {
    const auto credentials = split_credentials(address);
    if (!credentials) {
        arguments_ = {address};
        return;
    }
    arguments_ = {"-i", "-"};
    input_ = encoded_address(*credentials) + "\n";
}

}  // namespace vorn::target_record_access
