/*
 * Checks the std::any store: a missing key gives an empty any or the default, a stored value of
 * any type beats the default, a stored empty any is returned over a default, and shared_vars_init
 * clears every key.
 */
#include "vorn/common/shared_vars.hpp"

#include <gtest/gtest.h>

namespace vorn::shared_vars {
namespace {

TEST(SharedVars, StoreDefaultsAndReset) {
    EXPECT_FALSE(get_value("vorn_lock").has_value());
    EXPECT_EQ(std::any_cast<std::string>(get_value("vorn_lock", std::string("-1"))), "-1");
    set_value("vorn_lock", 7);
    EXPECT_EQ(std::any_cast<int>(get_value("vorn_lock", std::string("-1"))), 7);
    set_value("vorn_lock", std::string("-1"));
    EXPECT_EQ(std::any_cast<std::string>(get_value("vorn_lock")), "-1");
    set_value("none", std::any{});
    EXPECT_FALSE(get_value("none", 5).has_value());
    shared_vars_init();
    EXPECT_FALSE(get_value("vorn_lock").has_value());
}

}  // namespace
}  // namespace vorn::shared_vars
