/*
 * Makes numbered empty files in a temporary run folder whose name begins with a shared prefix, and
 * clears such folders that ended runs left behind.
 */
#include "vorn/migration_audit/collect/pkg_harvest/unowned_markers.hpp"

#include <fstream>

namespace vorn::pkg_harvest {

namespace {

const std::string kPrefix = "vorn-owner-marks-";

}  // namespace

UnownedMarkers::UnownedMarkers(std::size_t count) : folder_(kPrefix) {
    for (std::size_t k = 0; k < count; ++k) {
        std::ofstream(path(k));
    }
}

std::string UnownedMarkers::path(std::size_t k) const {
    return (folder() / std::to_string(k)).string();
}

int remove_abandoned_unowned_markers() {
    return runtime::remove_abandoned_temporary_folders(kPrefix);
}

}  // namespace vorn::pkg_harvest
