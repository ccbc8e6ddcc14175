#pragma once
// How much more memory this process may take before an allocation fails or the kernel
// kills it, so that work whose cost is known in advance can be refused with a clear
// message instead of ending in std::bad_alloc or the out-of-memory killer.
#include <cstdint>
#include <filesystem>
#include <string>

namespace vorn::runtime {

struct MemoryRoom {
    std::uint64_t bytes = UINT64_MAX;
    // The limit that leaves the least room, as the user knows it ("the address-space
    // limit (RLIMIT_AS)"); empty when nothing is known to limit the process.
    std::string limit;
};

// The least of what the address-space limit leaves beside the process's current virtual
// size, what memory.max of its cgroup and of every cgroup above it leaves beside their
// current use less its file cache (memory.limit_in_bytes on cgroup v1), and the machine's
// available memory.
MemoryRoom memory_room();

// What the memory cgroups named by proc_cgroup (the text of /proc/self/cgroup, v1 or v2)
// leave below the hierarchy mounted at root, each beside its current use less the file
// cache it holds, which the kernel reclaims before it fails an allocation.
MemoryRoom cgroup_room(const std::string& proc_cgroup, const std::filesystem::path& root);

// A byte count for messages: "512 KiB", "1.5 GiB".
std::string memory_text(std::uint64_t bytes);

// "" when `needed` bytes fit the room; else the end of a refusal: "about 2.1 GiB of memory,
// and this process may take only 1.2 GiB more (the address-space limit (RLIMIT_AS))".
std::string room_shortfall(std::uint64_t needed, const MemoryRoom& room);

}  // namespace vorn::runtime
