#include "vorn/runtime/run_step.hpp"

namespace vorn::runtime {

namespace {

// The steps under way on this thread. Deeper steps than the array holds are still run,
// only not named.
thread_local OutOfMemory::Steps active{};
thread_local std::size_t depth = 0;

}  // namespace

std::string OutOfMemory::steps() const {
    std::string text;
    for (std::size_t i = 0; i < depth_ && i < kDepth; ++i) {
        if (i) text += " > ";
        text += steps_[i];
    }
    return text;
}

namespace detail {

StepScope::StepScope(const char* name) noexcept {
    if (depth < OutOfMemory::kDepth) active[depth] = name;
    ++depth;
}

StepScope::~StepScope() {
    --depth;
}

void raise_out_of_memory() {
    throw OutOfMemory(active, depth < OutOfMemory::kDepth ? depth : OutOfMemory::kDepth);
}

}  // namespace detail

}  // namespace vorn::runtime
