#pragma once
// Stand-in for vorn.migration_audit.migration_bundle_fetcher.utils, which the platform
// normally provides.
#include <string>

namespace vorn::fetcher_utils {

// Moves every entry of src_dir into dest_dir, replacing entries of the same name; src_dir
// itself stays. False at the first entry that could not be moved (or when src_dir
// cannot be listed); entries moved before it stay moved. An entry named kept (when not
// empty) stays in src_dir.
bool mv_files(const std::string& src_dir, const std::string& dest_dir,
              const std::string& kept = {});

}  // namespace vorn::fetcher_utils
