#pragma once
// The one line that ends a run whose allocation failed.
#include <new>
#include <string>

namespace vorn::launcher {

// "vorn audit ran out of memory in the step "<outer> > <inner>"; its memory is bounded by
// <the limit that leaves the least room>":
// the steps under way when the allocation failed, or the command alone when it failed
// outside every named step.
std::string out_of_memory_line(const std::string& command, const std::bad_alloc& failure);

}  // namespace vorn::launcher
