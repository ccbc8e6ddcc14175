#include "vorn/env_check/check_scheduler/import_all_actors.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/program_files.hpp"

namespace vorn::import_all_actors {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kModulePrefix = "libvorn_";
constexpr std::string_view kModuleSuffix = "_agent.so";

struct LoaderState {
    std::mutex mutex;
    std::string dir;  // empty: the folder of this library
};

LoaderState& state() {
    static LoaderState loader;
    return loader;
}

std::string own_folder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<const void*>(&import_all_actors), &info) || !info.dli_fname)
        return ".";
    return fs::absolute(info.dli_fname).parent_path().string();
}

bool is_agent_module(const std::string& file_name) {
    return file_name.size() > kModulePrefix.size() + kModuleSuffix.size() &&
           file_name.starts_with(kModulePrefix) && file_name.ends_with(kModuleSuffix);
}

std::vector<fs::path> agent_modules(const std::string& dir) {
    std::error_code error;
    fs::directory_iterator entries(dir, error);
    if (error) runtime::raise_os_error(error.value(), dir);
    std::vector<fs::path> modules;
    for (const auto& entry : entries) {
        if (entry.is_regular_file(error) && is_agent_module(entry.path().filename().string())) {
            modules.push_back(entry.path());
        }
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}
}  // namespace

std::string actors_dir() {
    std::lock_guard lock(state().mutex);
    return state().dir.empty() ? own_folder() : state().dir;
}

void set_actors_dir(std::string dir) {
    std::lock_guard lock(state().mutex);
    state().dir = std::move(dir);
}

void import_all_actors() {
    // The release executable links every agent module: their classes registered
    // themselves when the program started, and there is nothing to load.
    if (runtime::linked_statically()) return;
    for (const auto& module : agent_modules(actors_dir())) {
        // The handle is never closed: the classes the module registered live in it.
        if (!::dlopen(module.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            const char* reason = ::dlerror();
            throw ImportError(reason ? reason : "cannot load " + module.string());
        }
    }
}

}  // namespace vorn::import_all_actors
