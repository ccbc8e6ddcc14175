#pragma once
// Empty files that no package owns, so that the owner query answers each with a line
// naming it. Their folder lies in the temporary directory; it goes with the object, with
// a signal that ends the run, or with a later run when this one was killed outright.
#include <cstddef>
#include <filesystem>
#include <string>

#include "vorn/runtime/temporary_run_folder.hpp"

namespace vorn::pkg_harvest {

class UnownedMarkers {
  public:
    // Raises OSError.
    explicit UnownedMarkers(std::size_t count);

    std::string path(std::size_t k) const;
    std::filesystem::path folder() const { return folder_.path(); }

  private:
    runtime::TemporaryRunFolder folder_;
};

// Removes the marker folders in the temporary directory whose runs are gone; returns how
// many.
int remove_abandoned_unowned_markers();

}  // namespace vorn::pkg_harvest
