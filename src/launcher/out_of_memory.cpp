#include "launcher/out_of_memory.hpp"

#include "vorn/runtime/memory_room.hpp"
#include "vorn/runtime/run_step.hpp"

namespace vorn::launcher {

std::string out_of_memory_line(const std::string& command, const std::bad_alloc& failure) {
    std::string line = command + " ran out of memory";
    if (const auto* named = dynamic_cast<const runtime::OutOfMemory*>(&failure))
        line += " in the step \"" + named->steps() + "\"";
    // Read once the run's memory is free again: which limit bounds the process is what
    // the user can change.
    if (const std::string limit = runtime::memory_room().limit; !limit.empty())
        line += "; its memory is bounded by " + limit;
    return line;
}

}  // namespace vorn::launcher
