#pragma once
// Queries of the installed package set and removal of the packages left over from the
// source distribution, run through the package manager directly.
#include <string>
#include <utility>
#include <vector>

#include "vorn/common/actor/stage_options.hpp"

namespace vorn::actor {

// True when the SELinux command getenforce can be run.
bool is_selinux_install();
// Removes one package without dependency checks; true when rpm ended with status 0.
bool uninstall_rpm(const std::string& rpm_name);
// The installed packages whose rpm -qa line matches dist_value (a basic regular
// expression), or, with invert, has no whole-word match of it. One entry per line, the
// last entry empty. The flag is false, with an empty list and an error logged, when the
// pattern is empty or the package list or the filter failed, so that a failure never
// reads as "nothing to remove".
std::pair<bool, std::vector<std::string>> get_remaining_rpms(const std::string& dist_value,
                                                             bool invert);
// Shows rpmlist, asks once, and removes every non-blank entry; false when a removal
// failed, true otherwise (also when the operator declined).
bool remove_remaining_rpms(const StageOptions& args, const std::vector<std::string>& rpmlist);
// The release field of the installed systemd package, or "".
std::string get_systemd_release();

}  // namespace vorn::actor
