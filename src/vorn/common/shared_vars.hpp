#pragma once
// One key/value store for the whole process, through which separately loaded modules
// and the upgrade stages hand values to one another.
#include <any>
#include <string>

namespace vorn::shared_vars {

void shared_vars_init();
void set_value(const std::string& key, std::any value);
// The value under key; default_val when the key is absent. An empty std::any is "no value".
std::any get_value(const std::string& key, std::any default_val = {});

}  // namespace vorn::shared_vars
