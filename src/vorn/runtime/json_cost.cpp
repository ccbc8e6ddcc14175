#include "vorn/runtime/json_cost.hpp"

#include <algorithm>

namespace vorn::runtime {

namespace {

// What the C library's allocator takes for a request: a header of 8 bytes, rounded up
// to 16, at least 32.
constexpr std::uint64_t chunk(std::uint64_t request) {
    return std::max<std::uint64_t>(32, (request + 8 + 15) & ~std::uint64_t{15});
}

// The costs below follow the reader (json_reader.cpp) and the value type
// (nlohmann::ordered_json, 16 bytes a value).
//
// A value waits in the reader's pending list (16 bytes) and then takes its place in its
// array or member (16 bytes); counting both for every value covers the moment the
// largest container is copied out of the list.
constexpr std::uint64_t kValue = 2 * 16;
// An array or object holds its vector (24 bytes) on the heap, and its element storage is
// one more allocation.
constexpr std::uint64_t kContainer = chunk(24) + 16;
// A member's name waits as a string (32 bytes) and then lives in the member (a name and
// a value, 48 bytes, of which the value is counted above); its position in the sort that
// finds repeated names takes 8 bytes.
constexpr std::uint64_t kMember = 32 + 32 + 8;
// A string value is a heap-held string object (32 bytes); its characters take a heap
// block of their own from 16 on.
constexpr std::uint64_t kString = chunk(32);
constexpr std::uint64_t kInlineChars = 15;
// The parser collects each token twice (its text and its decoded value) in buffers that
// double as they grow, so the longest token costs up to five times its length at once.
constexpr std::uint64_t kTokenBuffers = 5;
// The reader's fixed needs, and the allocator's bookkeeping over many small blocks.
constexpr std::uint64_t kFixed = 64 * 1024;

}  // namespace

std::uint64_t json_reading_cost(std::string_view text) {
    std::uint64_t values = 1, containers = 0, members = 0, strings = 0, string_heap = 0;
    std::uint64_t longest_token = 0;
    std::uint64_t token_start = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::uint64_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
                // The raw length bounds the decoded one: an escape never decodes longer.
                const std::uint64_t length = i - token_start;
                ++strings;
                if (length > kInlineChars) string_heap += chunk(length + 1);
                longest_token = std::max(longest_token, length);
                token_start = i + 1;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                token_start = i + 1;
                continue;
            case '[':
            case '{':
                ++containers;
                ++values;
                break;
            case ',':
                ++values;
                break;
            case ':':
                ++members;
                break;
            case ']':
            case '}':
                break;
            default:
                // Numbers and literals: the run up to the next structural character.
                continue;
        }
        longest_token = std::max(longest_token, i - token_start);
        token_start = i + 1;
    }
    longest_token = std::max<std::uint64_t>(longest_token, text.size() - token_start);
    const std::uint64_t total = values * kValue + containers * kContainer + members * kMember +
                                strings * kString + string_heap + longest_token * kTokenBuffers +
                                kFixed;
    // Allocator bookkeeping: the pending list's block map, the top of each heap region.
    return total + total / 16;
}

}  // namespace vorn::runtime
