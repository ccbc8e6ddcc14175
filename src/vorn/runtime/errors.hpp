#pragma once
// Errors of the platform that the modules let through unchanged. None of them derives
// from BaseCustomException, so a caller can catch the system's own error alone.
#include <stdexcept>
#include <string>

namespace vorn::runtime {

// An operating-system error with its errno, worded like "[Errno 2] No such file or
// directory: 'path'".
class OSError : public std::runtime_error {
public:
    OSError(int err, const std::string& what_text, std::string filename = {});
    int error_number() const noexcept { return errno_; }
    const std::string& filename() const noexcept { return filename_; }

private:
    int errno_;
    std::string filename_;
};

// Throws FileNotFoundError for ENOENT and OSError for every other errno.
[[noreturn]] void raise_os_error(int err, const std::string& filename = {});

class FileNotFoundError : public OSError {
public:
    using OSError::OSError;
};

class KeyError : public std::runtime_error {
public:
    explicit KeyError(const std::string& key) : std::runtime_error("'" + key + "'") {}
};

class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A child program outlived the time it was given.
class TimeoutExpired : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorn::runtime
