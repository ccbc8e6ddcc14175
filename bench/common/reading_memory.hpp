#pragma once
// The memory of reading a collection result, measured in a process of its own so that
// nothing the benchmark built before counts: the benchmark runs itself again with
// --read-collection-result PATH, the child loads the file the way the upgrade check
// does and prints what it held at most, beside what it held before.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/runtime/json_cost.hpp"
#include "vorn/runtime/memory_room.hpp"

namespace vorn::bench {

inline constexpr const char* kReadOption = "--read-collection-result";

// A field of /proc/self/status in KiB ("VmRSS:").
inline std::uint64_t status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
    throw std::runtime_error(std::string("no ") + key + " in /proc/self/status");
}

// In the child: loads path and prints "resident address-space" growth in bytes.
inline int read_collection_result(const char* path) {
    const std::uint64_t resident = status_kib("VmRSS:"), address_space = status_kib("VmSize:");
    const auto records = pkg_harvest_record::PkgHarvestRecord::load(path);
    std::printf("%llu %llu %zu\n",
                static_cast<unsigned long long>((status_kib("VmHWM:") - resident) * 1024),
                static_cast<unsigned long long>((status_kib("VmPeak:") - address_space) * 1024),
                records.size());
    return 0;
}

// Call first in main: true when this process is the child.
inline bool is_reading_child(int argc, char** argv, int& status) {
    if (argc == 3 && std::strcmp(argv[1], kReadOption) == 0) {
        status = read_collection_result(argv[2]);
        return true;
    }
    return false;
}

// Prints the memory of reading path and its ratio to the file's size.
inline void print_reading_memory(const std::string& path) {
    const std::string command =
        "/proc/" + std::to_string(::getpid()) + "/exe " + kReadOption + " '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    unsigned long long resident = 0, address_space = 0;
    std::size_t records = 0;
    if (!pipe || std::fscanf(pipe.get(), "%llu %llu %zu", &resident, &address_space, &records) != 3)
        throw std::runtime_error("the reading child printed nothing");
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const double size = static_cast<double>(text.size());
    const std::uint64_t estimate = runtime::json_reading_cost(text) + text.size();
    std::printf("reading %s (%s, %zu records), in a process of its own:\n", path.c_str(),
                runtime::memory_text(text.size()).c_str(), records);
    std::printf("  peak resident growth   %10s  %5.1f x the file\n",
                runtime::memory_text(resident).c_str(), resident / size);
    std::printf("  peak address space     %10s  %5.1f x the file\n",
                runtime::memory_text(address_space).c_str(), address_space / size);
    std::printf("  estimate before reading %9s  %5.1f x the file\n",
                runtime::memory_text(estimate).c_str(), estimate / size);
}

}  // namespace vorn::bench
