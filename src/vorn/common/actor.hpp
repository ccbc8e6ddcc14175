#pragma once
// The upgrade action library: the operations and constants that the upgrade stages share.
// One header per concern; include this one to have them all.
#include "vorn/common/actor/boot_entries.hpp"
#include "vorn/common/actor/command_execution.hpp"
#include "vorn/common/actor/config_reader.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/common/actor/devices_and_mounts.hpp"
#include "vorn/common/actor/initramfs.hpp"
#include "vorn/common/actor/os_version.hpp"
#include "vorn/common/actor/prompts.hpp"
#include "vorn/common/actor/residual_packages.hpp"
#include "vorn/common/actor/single_instance.hpp"
#include "vorn/common/actor/stage_options.hpp"
#include "vorn/common/actor/stage_report.hpp"
#include "vorn/common/actor/text_files.hpp"
