#pragma once
#include <CLI/CLI.hpp>

namespace vorn::launcher {

// Makes every option and positional argument that takes a value, of the app and of all
// its subcommands, refuse an empty value.
void refuse_empty_values(CLI::App& app);

}  // namespace vorn::launcher
