#pragma once
// Lexical path helpers and file-system tests (symbolic links followed, every error read
// as "no") shared by the configuration readers and the boot and device operations.
#include <string>
#include <string_view>

namespace vorn::actor {

bool path_exists(const std::string& path);
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);
bool is_absolute(std::string_view path);

// Repeated separators and "." dropped, ".." takes the component before it (and is
// dropped at the root), no trailing separator; "/" stays "/". Links are not resolved.
std::string normalise_path(std::string_view path);
// "/" followed by the first component of a normalised absolute path: "/var" for
// "/var/lib", "/" for the root.
std::string first_component(std::string_view normalised);
// Text up to the last "/", trailing "/" removed unless only "/" remain; "" without "/".
std::string parent_directory(std::string_view path);

}  // namespace vorn::actor
