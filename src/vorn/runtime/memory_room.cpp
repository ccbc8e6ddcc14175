#include "vorn/runtime/memory_room.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace vorn::runtime {

namespace {

// The first number a file holds, if it starts with one ("max" does not).
std::optional<std::uint64_t> number_in(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

void take(MemoryRoom& room, std::uint64_t bytes, const std::string& limit) {
    if (bytes < room.bytes) room = {bytes, limit};
}

std::uint64_t left(std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
}

void address_space(MemoryRoom& room) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // The first field of statm is the virtual size in pages, which is what the limit counts.
    const auto pages = number_in("/proc/self/statm");
    const std::uint64_t used =
        pages ? *pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
    take(room, left(limit.rlim_cur, used), "the address-space limit (RLIMIT_AS)");
}

// The file cache a cgroup's use counts, which the kernel gives back before it fails an
// allocation: without it, a server that has read much would look full.
std::uint64_t reclaimable_cache(const std::filesystem::path& dir, const std::string& prefix) {
    std::ifstream in(dir / "memory.stat");
    std::string key;
    std::uint64_t value = 0;
    std::uint64_t cache = 0;
    while (in >> key >> value) {
        if (key == prefix + "active_file" || key == prefix + "inactive_file") cache += value;
    }
    return cache;
}

struct CgroupFiles {
    const char* max;
    const char* used;
    // Of the cache counts in memory.stat: cgroup v1 names those of the whole subtree so.
    const char* stat_prefix;
    const char* name;
};

// Every cgroup from the process's own up to the hierarchy's root limits it. A path that
// leads outside the mounted hierarchy (a cgroup namespace shows "/.." for cgroups above
// its own) is not followed.
void cgroup_chain(MemoryRoom& room, const std::filesystem::path& root, const std::string& path,
                  const CgroupFiles& files) {
    const std::filesystem::path own = std::filesystem::path(path).relative_path();
    for (const auto& part : own)
        if (part == "..") return;
    std::filesystem::path dir = own.empty() ? root : root / own;
    while (true) {
        const auto max = number_in(dir / files.max);
        const auto used = number_in(dir / files.used);
        if (max && used) {
            const std::uint64_t cache = reclaimable_cache(dir, files.stat_prefix);
            take(room, left(*max, *used - std::min(*used, cache)),
                 std::string("the cgroup's ") + files.name);
        }
        if (dir == root || dir.parent_path() == dir) break;
        dir = dir.parent_path();
    }
}

void available(MemoryRoom& room) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (in >> key >> kib) {
        std::getline(in, unit);
        if (key == "MemAvailable:") {
            take(room, kib * 1024, "the machine's available memory");
            return;
        }
    }
}

}  // namespace

MemoryRoom cgroup_room(const std::string& proc_cgroup, const std::filesystem::path& root) {
    MemoryRoom room;
    std::stringstream lines(proc_cgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy-id:controllers:path"
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            cgroup_chain(room, root, path, {"memory.max", "memory.current", "", "memory.max"});
            continue;
        }
        std::stringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) {
            if (name != "memory") continue;
            cgroup_chain(room, root / "memory", path,
                         {"memory.limit_in_bytes", "memory.usage_in_bytes", "total_",
                          "memory.limit_in_bytes"});
        }
    }
    return room;
}

MemoryRoom memory_room() {
    MemoryRoom room;
    address_space(room);
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    const MemoryRoom cgroups = cgroup_room(text.str(), "/sys/fs/cgroup");
    take(room, cgroups.bytes, cgroups.limit);
    available(room);
    return room;
}

std::string memory_text(std::uint64_t bytes) {
    static const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) value /= 1024, ++unit;
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else
        std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    // A whole figure reads as one: "1 MiB", not "1.0 MiB".
    std::string written = text;
    if (const auto point = written.find(".0 "); point != std::string::npos) written.erase(point, 2);
    return written;
}

std::string room_shortfall(std::uint64_t needed, const MemoryRoom& room) {
    if (needed <= room.bytes) return {};
    return "about " + memory_text(needed) + " of memory, and this process may take only " +
           memory_text(room.bytes) + " more (" + room.limit + ")";
}

}  // namespace vorn::runtime
