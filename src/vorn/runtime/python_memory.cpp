/*
 * Wraps the interpreter's raw and object arena allocators in functions that keep one process-wide
 * byte count and refuse any request that would take it past a limit. Budget moves that limit
 * relative to the current count and lifts it again on destruction. install keeps the previous
 * allocators, which the wrappers forward to, so it must run before any wrapper is called.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "vorn/runtime/python_memory.hpp"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace vorn::runtime::python_memory {

namespace {

// The interpreter's allocators are process-wide, and so is what counts them.
PyMemAllocatorEx g_raw{};
PyObjectArenaAllocator g_arena{};
std::atomic<std::int64_t> g_used{0};
std::atomic<std::int64_t> g_limit{INT64_MAX};

bool admits(std::size_t bytes) {
    return g_used.load(std::memory_order_relaxed) + static_cast<std::int64_t>(bytes) <=
           g_limit.load(std::memory_order_relaxed);
}

// Counts the usable size malloc reports rather than the size asked for, so freeing a block
// subtracts exactly what its allocation added.
void count(void* block, std::int64_t sign) {
    if (block != nullptr)
        g_used.fetch_add(sign * static_cast<std::int64_t>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
}

void* raw_malloc(void*, std::size_t size) {
    if (!admits(size)) return nullptr;
    void* block = g_raw.malloc(g_raw.ctx, size);
    count(block, 1);
    return block;
}

void* raw_calloc(void*, std::size_t count_of, std::size_t size) {
    // A product that would overflow size_t is refused before it reaches the limit check.
    if (size != 0 && count_of > SIZE_MAX / size) return nullptr;
    if (!admits(count_of * size)) return nullptr;
    void* block = g_raw.calloc(g_raw.ctx, count_of, size);
    count(block, 1);
    return block;
}

void* raw_realloc(void*, void* block, std::size_t size) {
    const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
    // Only growth is checked against the limit. For example, a block of 100 usable bytes grown to
    // 160 asks admits for 60, while shrinking always passes.
    if (size > before && !admits(size - before)) return nullptr;
    void* moved = g_raw.realloc(g_raw.ctx, block, size);
    if (moved != nullptr) {
        // The old size comes off only after success, since a failed realloc leaves the old block
        // in place and still counted.
        g_used.fetch_sub(static_cast<std::int64_t>(before), std::memory_order_relaxed);
        count(moved, 1);
    }
    return moved;
}

void raw_free(void*, void* block) {
    count(block, -1);
    g_raw.free(g_raw.ctx, block);
}

void* arena_alloc(void*, std::size_t size) {
    if (!admits(size)) return nullptr;
    void* arena = g_arena.alloc(g_arena.ctx, size);
    // Arenas are counted by the size asked for, because that is the size arena_free is handed
    // back.
    if (arena != nullptr)
        g_used.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return arena;
}

void arena_free(void*, void* arena, std::size_t size) {
    g_arena.free(g_arena.ctx, arena, size);
    g_used.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
}

}  // namespace

void install() {
    PyMem_GetAllocator(PYMEM_DOMAIN_RAW, &g_raw);
    PyMemAllocatorEx raw{nullptr, raw_malloc, raw_calloc, raw_realloc, raw_free};
    PyMem_SetAllocator(PYMEM_DOMAIN_RAW, &raw);
    PyObject_GetArenaAllocator(&g_arena);
    PyObjectArenaAllocator arena{nullptr, arena_alloc, arena_free};
    PyObject_SetArenaAllocator(&arena);
}

Budget::Budget(std::uint64_t bytes) {
    // The budget is clamped to INT64_MAX/2 so that adding the current count cannot overflow the
    // signed limit.
    g_limit = g_used + static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX / 2));
}

Budget::~Budget() {
    g_limit = INT64_MAX;
}

}  // namespace vorn::runtime::python_memory
