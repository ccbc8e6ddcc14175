#pragma once
// Which of the run's two distributions a lookup names, and the facade paths it then reads.
#include <optional>
#include <string>

namespace vorn::host_store_broker::detail {

enum class Side { Source, Target };

// Source when os_name is the run's source name (tested first), Target when it is the
// destination name; otherwise a warning "unsupported os <os_name>" and no value.
std::optional<Side> choose_side(const std::string& os_name);

// The path that check() computed; BaseCustomException when check() has not run yet.
const std::string& checked(const std::optional<std::string>& path);

}  // namespace vorn::host_store_broker::detail
