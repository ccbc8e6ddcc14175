#pragma once
// The previous build handed a repository password to wget in a settings file, "wgetrc" in
// a folder "vorn-XXXXXX" of the temporary directory, which a run killed outright left there
// for good, the password in clear text. This build writes no such file; it removes those.
#include <chrono>

namespace vorn::target_record_access {

// That build's whole metadata fetch, and so each such file, lasted at most 2 hours: an
// older one belongs to no run that still lives.
inline constexpr std::chrono::hours kStaleWgetSettingsAge{2};

// Removes, from the temporary directory (TMPDIR, else /tmp), each folder that holds
// nothing but such a file, both made by this user as that build made them (modes 0700 and
// 0600), the file older than `age`; returns how many. Never raises: what stays is tried
// again.
int remove_stale_wget_settings(std::chrono::seconds age = kStaleWgetSettingsAge) noexcept;

}  // namespace vorn::target_record_access
