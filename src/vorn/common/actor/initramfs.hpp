#pragma once
// Builds the initramfs and copies the running kernel's image for the boot entry
// "upgrade" or "rollback", with the marker files present while the builder runs.
#include <string>

#include "vorn/common/actor/stage_options.hpp"

namespace vorn::actor {

// True when dracut and cp both succeeded. args.local is read only for "upgrade".
bool set_dracut_module(const StageOptions& args, const std::string& module_name);

}  // namespace vorn::actor
