#pragma once
// Stand-in for vorn.env_check.check_scheduler.import_all_actors, the loader of the agent
// modules that the platform normally provides.
#include <stdexcept>
#include <string>

namespace vorn::import_all_actors {

// An agent module that could not be loaded.
class ImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where the agent modules lie: the folder of the environment-check libraries unless the
// launcher names another one.
std::string actors_dir();
void set_actors_dir(std::string dir);

// Loads every agent module (libvorn_<name>_agent.so) of actors_dir(), in name order, so
// that each registers its class as it loads. A module already loaded is not loaded
// again, so its class stays registered once. Modules stay loaded for the process: the
// registry keeps their classes. Raises runtime::FileNotFoundError when the folder is
// missing and ImportError when a module does not load. Does nothing in the statically
// linked release executable, which holds every agent module.
void import_all_actors();

}  // namespace vorn::import_all_actors
