/*
 * Every heap allocation in this test program is counted by its usable size, keeping a running
 * total and a high-water mark. The cost test resets the mark to the current total before each
 * parse and reads the text with loads. It then checks the rise against json_reading_cost: the
 * estimate must be no smaller than what was taken, and no more than three times it plus 256 KiB.
 * The MemoryRoom tests check memory_room under a tightened RLIMIT_AS, and cgroup_room against
 * cgroup trees written into a temporary folder in both v1 and v2 layouts.
 */
#include "vorn/runtime/json_cost.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "testkit/testkit.hpp"
#include "vorn/runtime/json_text.hpp"
#include "vorn/runtime/memory_room.hpp"

// Every allocation of this test program is counted, so that the reader's real peak can be
// set against the estimate made before it reads.
namespace {
// Bytes held right now, summed from malloc_usable_size. It counts what the allocator really handed
// out, not what was asked for.
std::atomic<std::int64_t> g_allocated{0};
// The highest total seen since the last reset. A test starts a new measurement by storing the
// current total here.
std::atomic<std::int64_t> g_peak{0};

void* counted(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    // The atomic += returns the new value, so now is the total including this block.
    const std::int64_t now = g_allocated += static_cast<std::int64_t>(malloc_usable_size(block));
    // Raises g_peak only while now exceeds it. On failure compare_exchange_weak reloads peak, so a
    // larger value stored meanwhile ends the loop. Example: peak 100 and now 150 stores 150; if
    // another thread had stored 200, peak reloads as 200 and the loop stops.
    for (std::int64_t peak = g_peak; now > peak && !g_peak.compare_exchange_weak(peak, now);) {
    }
    return block;
}
void uncounted(void* block) {
    // Subtracts the same usable size that counted added, so an allocation and its release net to
    // zero. Null is skipped because nothing was counted for it.
    if (block != nullptr) g_allocated -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
    // A zero-byte request is made one byte, since malloc(0) may return null, which counted would
    // turn into bad_alloc.
    return counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size) {
    return counted(std::malloc(size ? size : 1));
}
void operator delete(void* block) noexcept {
    uncounted(block);
}
void operator delete[](void* block) noexcept {
    uncounted(block);
}
// The sized forms ignore the size given and go through uncounted, so the subtraction uses the same
// usable size as the addition.
void operator delete(void* block, std::size_t) noexcept {
    uncounted(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    uncounted(block);
}

namespace vorn::runtime {
namespace {

// Joins count copies of item with commas between open and close; for example, repeated("[", "0",
// 3, "]") gives "[0,0,0]". The reserve covers that length with one comma to spare.
std::string repeated(const std::string& open, const std::string& item, std::size_t count,
                     const std::string& close) {
    std::string text = open;
    text.reserve(open.size() + count * (item.size() + 1) + close.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += item;
    }
    return text + close;
}

// Builds an object whose keys are "0", "1", and so on, each holding value; for example, count 2
// with value "0" gives {"0":0,"1":0}. No key repeats, so every member is kept.
std::string distinct_members(std::size_t count, const std::string& value) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ",\"" : "\"") + std::to_string(i) + "\":" + value;
    return text + "}";
}

// The shapes that cost most per byte of text (tiny values, deep nesting, members), the
// one that costs least (long strings), and a collection result as the collector writes
// it. The estimate must cover what the reader takes at its peak, without being so loose
// that real files would be refused for nothing.
TEST(JsonCost, BoundsWhatTheReaderTakesForEveryShape) {
    // Items per shape, large enough that the reader's cost dwarfs the fixed slack allowed in the
    // upper bound.
    constexpr std::size_t n = 200000;
    // One nest 500 levels deep; the deep-nesting case repeats it 2000 times side by side.
    std::string nested = std::string(500, '[') + std::string(500, ']');
    // A record shaped like one package entry of a collection result, copied under 2000 distinct
    // keys and written with indent 4.
    Json record = {{"pkg_info", {{"Name", "bash"}, {"Version", "4.2.46"}}},
                   {"files", Json::array()},
                   {"python_import", Json::array()},
                   {"package_source", ""}};
    for (int f = 0; f < 40; ++f)
        record["files"].push_back("/usr/share/doc/bash-4.2.46/file-" + std::to_string(f));
    Json collection = Json::object();
    for (int i = 0; i < 2000; ++i) collection["bash" + std::to_string(i)] = record;
    const struct {
        const char* shape;
        std::string text;
    } cases[] = {
        {"numbers", repeated("[", "0", n, "]")},
        {"empty strings", repeated("[", "\"\"", n, "]")},
        {"empty arrays", repeated("[", "[]", n, "]")},
        {"empty objects", repeated("[", "{}", n, "]")},
        {"one-element arrays", repeated("[", "[0]", n, "]")},
        {"strings of 16", repeated("[", "\"abcdefghijklmnop\"", n, "]")},
        {"small objects", repeated("[", "{\"a\":0}", n, "]")},
        {"distinct members", distinct_members(n, "0")},
        {"distinct members of strings", distinct_members(n, "\"\"")},
        {"one repeated member", repeated("{", "\"a\":[]", n, "}")},
        {"deep nesting", repeated("[", nested, 2000, "]")},
        {"long string", "[\"" + std::string(4 << 20, 'x') + "\"]"},
        {"long escaped string", "[\"" + repeated("", "\\u00e9", 400000, "") + "\"]"},
        {"collection result", dumps(collection, {.indent = 4})},
    };
    for (const auto& [shape, text] : cases) {
        // The estimate is made from the text alone, before any reading.
        const std::uint64_t estimate = json_reading_cost(text);
        const std::int64_t before = g_allocated;
        // Setting the mark to the current total makes g_peak - before the most extra memory held
        // while loads runs, including the finished Json, which is freed at the end of the inner
        // block.
        g_peak = before;
        { const Json value = loads(text); }
        const auto taken = static_cast<std::uint64_t>(g_peak - before);
        EXPECT_LE(taken, estimate) << shape;
        // For example, if 10 MiB is taken, the estimate may be at most 30 MiB plus 256 KiB; the
        // fixed part gives room to small shapes.
        EXPECT_LE(estimate, 3 * taken + (256 << 10)) << shape << ": taken " << taken;
    }
}

// An address-space limit leaves what it allows beside what the process already maps.
TEST(MemoryRoom, FollowsTheAddressSpaceLimit) {
    // The original limits, restored right after the limited call.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    const MemoryRoom unlimited = memory_room();
    EXPECT_GT(unlimited.bytes, 0u);

    rlimit limited = saved;
    std::uint64_t mapped_pages = 0;
    {
        // The first field of statm is the process's total mapped size in pages.
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        ASSERT_NE(statm, nullptr);
        ASSERT_EQ(std::fscanf(statm, "%lu", &mapped_pages), 1);
        std::fclose(statm);
    }
    const std::uint64_t mapped = mapped_pages * static_cast<std::uint64_t>(getpagesize());
    // The soft limit is set 64 MiB above what is mapped, so the room left should be at most 64
    // MiB. The lower bound of 32 MiB leaves slack for mappings made between the read and the call.
    limited.rlim_cur = mapped + (64u << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const MemoryRoom room = memory_room();
    // Restored before any check, so the rest of the test runs under the original limit.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_LE(room.bytes, 64u << 20);
    EXPECT_GT(room.bytes, 32u << 20);
    EXPECT_EQ(room.limit, "the address-space limit (RLIMIT_AS)");
    EXPECT_EQ(memory_text(room.bytes).back(), 'B');
    // 3 << 29 is 1.5 × 2^30, shown with one decimal; an exact 1 << 20 is shown with no decimals.
    EXPECT_EQ(memory_text(3u << 29), "1.5 GiB");
    EXPECT_EQ(memory_text(1u << 20), "1 MiB");
}

// The memory cgroups of the process and those above it: each leaves its limit less its
// use, and the file cache in that use counts as free, as the kernel reclaims it first.
TEST(MemoryRoom, FollowsTheCgroupsAboveTheProcessCountingFileCacheAsFree) {
    constexpr std::uint64_t MiB = 1 << 20;
    const auto unlimited = std::to_string(9223372036854771712ULL);
    struct Case {
        std::string name;
        // The text of the process's cgroup file, in "id:controllers:path" lines.
        std::string proc_cgroup;
        // folder below the root, its files and their texts
        std::vector<std::tuple<std::string, std::string, std::string>> files;
        // Expected room in bytes; UINT64_MAX with an empty limit name means no limit was found.
        std::uint64_t room;
        std::string limit;
    };
    // Worked expectations: case one gives 1024 − (1000 − (300 + 600)) = 924 MiB, and its parent's
    // "max" sets no limit. Case two has no own limit, so the parent gives 512 − 400 = 112 MiB.
    // Case three counts the total_ file fields, not active_file, giving 2048 − (2000 − 1500) =
    // 1548 MiB.
    const std::vector<Case> cases = {
        {"v2, the service's own limit, most of its use cache",
         "0::/system.slice/audit.service\n",
         {{"system.slice/audit.service", "memory.max", std::to_string(1024 * MiB)},
          {"system.slice/audit.service", "memory.current", std::to_string(1000 * MiB)},
          {"system.slice/audit.service", "memory.stat",
           "anon 100\nfile 1\nactive_file " + std::to_string(300 * MiB) + "\ninactive_file " +
               std::to_string(600 * MiB) + "\n"},
          {"system.slice", "memory.max", "max"},
          {"system.slice", "memory.current", std::to_string(4000 * MiB)}},
         924 * MiB,
         "the cgroup's memory.max"},
        {"v2, a tighter limit above",
         "0::/system.slice/audit.service\n",
         {{"system.slice/audit.service", "memory.max", "max"},
          {"system.slice/audit.service", "memory.current", std::to_string(100 * MiB)},
          {"system.slice", "memory.max", std::to_string(512 * MiB)},
          {"system.slice", "memory.current", std::to_string(400 * MiB)}},
         112 * MiB,
         "the cgroup's memory.max"},
        {"v1, its cache counted for the subtree",
         "4:memory:/user.slice\n3:cpuset:/\n",
         {{"memory/user.slice", "memory.limit_in_bytes", std::to_string(2048 * MiB)},
          {"memory/user.slice", "memory.usage_in_bytes", std::to_string(2000 * MiB)},
          {"memory/user.slice", "memory.stat",
           "cache 1\nactive_file 9\ntotal_active_file " + std::to_string(500 * MiB) +
               "\ntotal_inactive_file " + std::to_string(1000 * MiB) + "\n"},
          {"memory", "memory.limit_in_bytes", unlimited},
          {"memory", "memory.usage_in_bytes", std::to_string(8000 * MiB)}},
         1548 * MiB,
         "the cgroup's memory.limit_in_bytes"},
        {"no limit anywhere", "0::/\n", {{"", "memory.stat", "inactive_file 5\n"}}, UINT64_MAX, ""},
        {"a path that leads out of the hierarchy is not followed",
         "0::/../outside\n",
         {{"", "memory.max", std::to_string(MiB)}, {"", "memory.current", "0"}},
         UINT64_MAX,
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh folder per case, so files of one case never reach the next.
        testkit::TempDir root;
        for (const auto& [folder, file, text] : test.files)
            testkit::write_file(root / folder / file, text);
        // The cgroup text and the root folder are passed in, so nothing here reads the live
        // system.
        const MemoryRoom room = cgroup_room(test.proc_cgroup, root.path());
        EXPECT_EQ(room.bytes, test.room);
        EXPECT_EQ(room.limit, test.limit);
    }
}

}  // namespace
}  // namespace vorn::runtime
