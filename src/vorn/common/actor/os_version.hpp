#pragma once
// Comparison of two distribution version texts ("Server_V10_SP1") by their release
// tokens, the first "_"-separated part that begins with "V".
#include <string>

#include "vorn/common/actor/constants.hpp"

namespace vorn::actor {

// One of COMPARE_FST_NEWER_THAN_SND, COMPARE_FST_ODLER_THAN_SND, COMPARE_FST_EUQAL_SND or
// COMPARE_VERSION_FAILED (an empty text, or one without a release token).
int compare_os_version(const std::string& os_ver1, const std::string& os_ver2);

}  // namespace vorn::actor
