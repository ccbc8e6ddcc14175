#pragma once
// Where the running program and the files it ships lie. The development build is a set of
// shared libraries that find their files beside themselves; the release build is one
// statically linked executable that holds every module and finds its files in
// <executable folder>/../share/vorn.
#include <string>

namespace vorn::runtime {

// True in the statically linked release executable: every module is linked in, and
// nothing may be loaded at run time.
bool linked_statically();

// The absolute path of the running executable, or "" when it cannot be found.
std::string executable_path();

// The folder of the files the release executable ships: <executable folder>/../share/vorn.
std::string release_data_dir();

}  // namespace vorn::runtime
