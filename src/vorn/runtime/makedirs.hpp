#pragma once
// Creating a directory together with its missing parents.
#include <sys/types.h>

#include <string>

namespace vorn::runtime {

// Creates path with mode (the umask applies) and its missing parents with the default
// mode. An existing directory is accepted when exist_ok holds, and its mode is left as
// it is; otherwise, and for an existing non-directory, raises OSError (EEXIST).
void makedirs(const std::string& path, mode_t mode, bool exist_ok);

}  // namespace vorn::runtime
