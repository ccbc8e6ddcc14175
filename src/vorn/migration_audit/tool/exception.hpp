#pragma once
// Stand-in for vorn.migration_audit.tool.exception, which the platform normally provides.
#include <exception>
#include <stdexcept>
#include <string>

namespace vorn::exception {

// The system's own error: made from a message, or from a caught error whose text it
// keeps and which it carries as its cause.
class BaseCustomException : public std::runtime_error {
public:
    explicit BaseCustomException(const std::string& message);
    // Made from a caught error: keeps its text and attaches it as the cause.
    explicit BaseCustomException(const std::exception& caught, std::exception_ptr cause);
    BaseCustomException(const std::string& message, std::exception_ptr cause);
    ~BaseCustomException() override;

    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::exception_ptr cause_;
};

}  // namespace vorn::exception

namespace vorn {
using exception::BaseCustomException;
}
