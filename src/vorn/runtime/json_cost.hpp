#pragma once
// What reading JSON text costs in memory, known before the text is parsed.
#include <cstdint>
#include <string_view>

namespace vorn::runtime {

// An upper bound of the memory that loads (json_text.hpp) allocates for text, beside the
// text itself, whatever its shape: counted from its separators, brackets and strings in
// one pass that allocates nothing. Tiny entries cost most per byte (an empty array in a
// list, "[],", takes about 27 bytes per byte of text), long strings least (about 6).
std::uint64_t json_reading_cost(std::string_view text);

}  // namespace vorn::runtime
