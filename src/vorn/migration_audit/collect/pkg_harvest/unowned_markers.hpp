#pragma once
// Empty files that no package owns, so that the owner query answers each with a line
// naming it. Their folder lies in the temporary directory; it goes with the object, with
// a signal that ends the run, or with a later run when this one was killed outright.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "vorn/runtime/removal_on_signal.hpp"
#include "vorn/runtime/run_folder_lock.hpp"

namespace vorn::pkg_harvest {

class UnownedMarkers {
  public:
    // Raises OSError.
    explicit UnownedMarkers(std::size_t count);
    ~UnownedMarkers();
    UnownedMarkers(const UnownedMarkers&) = delete;
    UnownedMarkers& operator=(const UnownedMarkers&) = delete;

    std::string path(std::size_t k) const;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    runtime::FolderLock lock_;
    std::optional<runtime::RemovedOnSignal> removal_on_signal_;
};

// Removes the marker folders in the temporary directory whose runs are gone; returns how
// many.
int remove_abandoned_unowned_markers();

}  // namespace vorn::pkg_harvest
