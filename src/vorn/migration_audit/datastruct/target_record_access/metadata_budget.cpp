#include "vorn/migration_audit/datastruct/target_record_access/metadata_budget.hpp"

#include <algorithm>

#include "vorn/migration_audit/component/decompress/root_inflater.hpp"
#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::target_record_access {

MetadataBudget::MetadataBudget(const std::string& folder) {
    const std::int64_t half_free = root_inflater::free_space(folder) / 2;
    total_ = std::min(kRunMetadataLimit, half_free);
    if (half_free < kRunMetadataLimit) free_space_of_ = folder;
}

std::int64_t MetadataBudget::bound(std::int64_t cap, const std::string& repository,
                                   const std::string& file) const {
    if (left() <= 0)
        throw BaseCustomException(repository + ": " + file + " is not fetched: " + account());
    return std::min(cap, left());
}

std::string MetadataBudget::account() const {
    std::string text = "the metadata of one run may take " + mib(total_);
    if (!free_space_of_.empty()) text += " (half the free space of " + free_space_of_ + ")";
    return text + ", of which " + mib(std::max<std::int64_t>(left(), 0)) + " were left";
}

std::string mib(std::int64_t bytes) {
    return std::to_string((bytes + kMiB - 1) / kMiB) + " MiB";
}

}  // namespace vorn::target_record_access
