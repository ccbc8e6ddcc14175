/*
 * Acquires the lockfile, stores the result as vorn_lock, then releases it.
 */
#include "vorn/common/actor.hpp"
#include "vorn/common/shared_vars.hpp"
int main() {
    vorn::shared_vars::set_value("vorn_lock", vorn::actor::lockfile_acquire());
    vorn::actor::lockfile_release();
}
