/*
 * Splits program output into lines at ASCII and Unicode line boundaries, and trims Unicode white
 * space from the ends of a line, working on the UTF-8 bytes without decoding them. output_lines
 * scans byte by byte and asks line_end_length whether a boundary starts at each position.
 * strip_unicode_space peels single-byte spaces and the multi-byte forms in kWideSpaces off both
 * ends until a round removes nothing.
 */
#include "vorn/common/actor/output_lines.hpp"

#include <array>

namespace vorn::actor::detail {

namespace {

// Multi-byte UTF-8 forms of the white space characters beyond ASCII.
constexpr std::array<std::string_view, 19> kWideSpaces{
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool is_narrow_space(char c) {
    // Tab through carriage return and the separators 0x1C to 0x1F count as space.
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1C' && c <= '\x1F');
}

// Length of the line end at text[pos], 0 when none starts there.
std::size_t line_end_length(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    // "\r\n" is one end of length 2, so no empty line appears between its two bytes.
    if (c == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f' || c == '\x1C' || c == '\x1D' || c == '\x1E') return 1;
    const std::string_view rest = text.substr(pos);
    // The multi-byte ends are matched by their UTF-8 bytes; any other lead byte returns 0 and the
    // scan moves on by one byte.
    for (std::string_view end : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (rest.starts_with(end)) return end.size();
    }
    return 0;
}

}  // namespace

std::vector<std::string> output_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = line_end_length(text, pos);
        if (end == 0) {
            ++pos;
            continue;
        }
        // The line runs from start to the end's first byte; e.g. "a\r\nb" gives "a", then pos
        // skips both bytes and "b" starts the next line.
        lines.emplace_back(text.substr(start, pos - start));
        pos += end;
        start = pos;
    }
    // A last line without an end is kept, while text that ends in a line end adds no empty line.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string strip_unicode_space(std::string_view text) {
    bool trimmed = true;
    // Each round removes at most one narrow byte, from the front if it matches and otherwise from
    // the back, plus every wide space found at either end. Rounds repeat until one of them removes
    // nothing.
    while (trimmed && !text.empty()) {
        trimmed = false;
        if (is_narrow_space(text.front())) {
            text.remove_prefix(1);
            trimmed = true;
        } else if (is_narrow_space(text.back())) {
            text.remove_suffix(1);
            trimmed = true;
        }
        for (std::string_view space : kWideSpaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return std::string(text);
}

}  // namespace vorn::actor::detail
