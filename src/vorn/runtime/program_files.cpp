#include "vorn/runtime/program_files.hpp"

#include <elf.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

// The linker defines _DYNAMIC in every executable and shared library that has a dynamic
// section; only a statically linked executable lacks it, and the weak reference stays null.
extern "C" {
extern Elf64_Dyn _DYNAMIC[] __attribute__((weak));
}

namespace vorn::runtime {

namespace fs = std::filesystem;

bool linked_statically() {
    return _DYNAMIC == nullptr;
}

std::string executable_path() {
    std::error_code error;
    // /proc may be missing (an early boot stage, a bare chroot): the kernel also hands
    // the path the program was started by to the program itself.
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (!error) return path.string();
    const auto* started_as = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started_as == nullptr || *started_as == '\0') return {};
    path = fs::weakly_canonical(fs::absolute(started_as, error), error);
    return error ? std::string() : path.string();
}

std::string release_data_dir() {
    const std::string executable = executable_path();
    if (executable.empty()) return {};
    return (fs::path(executable).parent_path().parent_path() / "share" / "vorn").string();
}

}  // namespace vorn::runtime
