#pragma once
// Each subcommand file registers one entry operation of the system with the launcher.
#include <CLI/CLI.hpp>
#include <functional>
#include <string>

namespace vorn::launcher {

// Adds the subcommand to the app; the callback it installs runs the entry operation and
// stores the exit status through the pointer it is given.
using SubcommandFactory = std::function<void(CLI::App& app, int& exit_status)>;

struct SubcommandRegistration {
    SubcommandRegistration(std::string name, SubcommandFactory factory);
};

// Links the launcher's target with the deliverable the subcommand drives.
#define VORN_LAUNCHER_SUBCOMMAND(name, factory) \
    static const ::vorn::launcher::SubcommandRegistration vorn_subcommand_##name(#name, factory)

}  // namespace vorn::launcher
