/*
 * Holds one posix_spawn file-actions object and one attribute object; both are initialised in the
 * constructor and destroyed in the destructor, and callers fill them through the pointer accessors
 * before a spawn. Copying is deleted, so each object is destroyed exactly once.
 */
#pragma once

#include <spawn.h>

namespace vorn::actor::detail {

// Owns the posix_spawn settings objects for one start of a child.
class SpawnSettings {
  public:
    SpawnSettings() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace vorn::actor::detail
