#include "vorn/migration_audit/collect/pkg_harvest/unowned_markers.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "vorn/runtime/errors.hpp"

namespace vorn::pkg_harvest {

namespace fs = std::filesystem;

namespace {

const std::string kPrefix = "vorn-owner-marks-";

std::string new_folder() {
    std::string pattern = (fs::temp_directory_path() / (kPrefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) runtime::raise_os_error(errno, pattern);
    return pattern;
}

}  // namespace

UnownedMarkers::UnownedMarkers(std::size_t count) : folder_(new_folder()), lock_(folder_.string()) {
    try {
        removal_on_signal_.emplace(folder_.string());
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        throw;
    }
    for (std::size_t k = 0; k < count; ++k) {
        std::ofstream(path(k));
    }
}

UnownedMarkers::~UnownedMarkers() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string UnownedMarkers::path(std::size_t k) const {
    return (folder_ / std::to_string(k)).string();
}

int remove_abandoned_unowned_markers() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return 0;
    return runtime::remove_abandoned_folders(temporary.string(), kPrefix);
}

}  // namespace vorn::pkg_harvest
