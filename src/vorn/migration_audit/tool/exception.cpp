#include "vorn/migration_audit/tool/exception.hpp"

namespace vorn::exception {

BaseCustomException::BaseCustomException(const std::string& message) : std::runtime_error(message) {}

BaseCustomException::BaseCustomException(const std::exception& caught, std::exception_ptr cause)
    : std::runtime_error(caught.what()), cause_(std::move(cause)) {}

BaseCustomException::BaseCustomException(const std::string& message, std::exception_ptr cause)
    : std::runtime_error(message), cause_(std::move(cause)) {}

// Out of line so that the type has one home and is caught alike in every module.
BaseCustomException::~BaseCustomException() = default;

}  // namespace vorn::exception
