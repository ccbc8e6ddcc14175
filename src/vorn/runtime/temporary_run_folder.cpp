/*
 * Creates a run's private folder under the temporary directory and removes it when the object
 * goes. The lock and the signal-time removal are set up in member order, after the folder exists.
 */
#include "vorn/runtime/temporary_run_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

namespace fs = std::filesystem;

namespace {

std::string new_folder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp fills the six X characters in place inside pattern, so on success pattern is the
    // path of the folder it made.
    if (!::mkdtemp(pattern.data())) raise_os_error(errno, pattern);
    return pattern;
}

}  // namespace

TemporaryRunFolder::TemporaryRunFolder(const std::string& prefix)
    : path_(new_folder(prefix)), lock_(path_) {
    try {
        removal_on_signal_.emplace(path_);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        throw;
    }
}

TemporaryRunFolder::~TemporaryRunFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

int remove_abandoned_temporary_folders(const std::string& prefix) noexcept {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return 0;
    return remove_abandoned_folders(temporary.string(), prefix);
}

}  // namespace vorn::runtime
