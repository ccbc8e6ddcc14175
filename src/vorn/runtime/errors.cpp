#include "vorn/runtime/errors.hpp"

#include <cerrno>
#include <cstring>

namespace vorn::runtime {

namespace {
std::string os_error_text(int err, const std::string& what_text, const std::string& filename) {
    std::string text = "[Errno " + std::to_string(err) + "] " + what_text;
    if (!filename.empty()) text += ": '" + filename + "'";
    return text;
}
}  // namespace

OSError::OSError(int err, const std::string& what_text, std::string filename)
    : std::runtime_error(os_error_text(err, what_text, filename)),
      errno_(err),
      filename_(std::move(filename)) {}

void raise_os_error(int err, const std::string& filename) {
    const std::string what_text = std::strerror(err);
    if (err == ENOENT) throw FileNotFoundError(err, what_text, filename);
    throw OSError(err, what_text, filename);
}

}  // namespace vorn::runtime
