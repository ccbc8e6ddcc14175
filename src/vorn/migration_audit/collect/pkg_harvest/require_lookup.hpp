#pragma once
// The file-owner rule of the require resolution, shared by the lookup and by the batch
// that asks its queries beforehand.
#include <functional>
#include <string>

namespace vorn::pkg_harvest {

// The owner of the file-system entry that the require text names, read from the output
// of the owner query that `ask` makes for the path; empty when nothing there or no
// package owns it.
std::string file_owner(const std::string& require,
                       const std::function<std::string(const std::string&)>& ask);

}  // namespace vorn::pkg_harvest
