#pragma once
// Wildcard search of a directory tree in listing order, depth first.
#include <string>
#include <vector>

namespace vorn::target_record_access {

// Paths below root (root included) whose names match the shell pattern, root joined
// with the relative path: root's own matches first, then each subdirectory's with its
// own subdirectories' after them. Hidden names are neither matched nor entered, and a
// directory that cannot be listed adds nothing.
std::vector<std::string> search_tree(const std::string& root, const std::string& pattern);

// The names in a directory (hidden ones included) in listing order; a directory that
// cannot be listed raises OSError.
std::vector<std::string> list_directory(const std::string& directory);

bool is_directory(const std::string& path);
bool path_exists(const std::string& path);

}  // namespace vorn::target_record_access
