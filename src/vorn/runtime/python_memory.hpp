#pragma once
// The embedded interpreter's memory, counted so that one parse can be held to a budget:
// the parser keeps every node and name of a text until it is done, at up to a kilobyte
// for each byte of source, so a crafted file could otherwise take all the machine has.
// Everything the interpreter allocates comes either from its object arenas or from its
// raw allocator (the C library's malloc in the release interpreter linked here), and
// both are hooked. Blocks taken before the hooks are counted as nothing when they are
// freed, which only lowers the count.
#include <cstdint>

namespace vorn::runtime::python_memory {

// Once, with the interpreter started and its lock held.
void install();

// Lets the interpreter take at most bytes more while the object lives; an allocation
// beyond that fails, and the interpreter raises MemoryError.
class Budget {
  public:
    explicit Budget(std::uint64_t bytes);
    ~Budget();
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
};

}  // namespace vorn::runtime::python_memory
