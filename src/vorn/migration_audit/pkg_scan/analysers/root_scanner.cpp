/*
 * Holds two text helpers for the scanners. One reduces an RPM file name to its package name. The
 * other turns a Java member description from HTML-marked API-difference data into a plain
 * signature. It first strips the markup, either collapsing a whole span element into return type
 * and method name or just dropping bold tags. It then rewrites JVM descriptors into dotted names.
 * White-space stripping works directly on UTF-8 bytes and recognises multibyte space characters.
 */
#include "vorn/migration_audit/pkg_scan/analysers/root_scanner.hpp"

#include <optional>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/rpm_version.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::root_scanner {

namespace {

constexpr std::string_view kSpan = "<span";
constexpr std::string_view kBold = "<b>";
constexpr std::string_view kBoldEnd = "</b>";
constexpr std::string_view kSpanEnd = "</span>";
// The entity is matched without its semicolon, so both "&#160" and "&#160;" mark where the method
// name ends.
constexpr std::string_view kNoBreakSpace = "&#160";

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Byte length of the Unicode white-space character that starts at pos, 0 for none.
std::size_t space_at(std::string_view text, std::size_t pos) {
    // Callers pass only positions inside text.
    auto c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    auto at = [&](std::size_t i) -> unsigned {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    // Multibyte white space is recognised only as exact byte sequences. The at lambda returns 0
    // past the end, so a sequence cut off at the end of the text never matches and never reads out
    // of range.
    if (c == 0xc2 && (at(1) == 0x85 || at(1) == 0xa0)) return 2;
    if (c == 0xe1 && at(1) == 0x9a && at(2) == 0x80) return 3;
    if (c == 0xe2 && at(1) == 0x80 &&
        ((at(2) >= 0x80 && at(2) <= 0x8a) || at(2) == 0xa8 || at(2) == 0xa9 || at(2) == 0xaf)) {
        return 3;
    }
    if (c == 0xe2 && at(1) == 0x81 && at(2) == 0x9f) return 3;
    if (c == 0xe3 && at(1) == 0x80 && at(2) == 0x80) return 3;
    return 0;
}

std::size_t char_start_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    return start;
}

// Strips Unicode white space at both ends, the no-break space included.
std::string_view strip_spaces(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t n = space_at(text, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = char_start_before(text, end);
        // A trailing character is removed only if all of it, from its lead byte to end, is one
        // white-space character.
        if (space_at(text, start) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::size_t index_of(std::string_view content, std::string_view what) {
    std::size_t at = content.find(what);
    // Throwing instead of returning npos is what makes a span text without "</b>" or "&#160" raise
    // ValueError.
    if (at == std::string_view::npos) throw runtime::ValueError("substring not found");
    return at;
}

// The text inside the first "<b>...</b>" that does not cross a line feed.
std::optional<std::string_view> first_bold_text(std::string_view content) {
    // Each bold opening is tried in turn, and one whose closing tag lies past a line feed is
    // passed over. Once an opening has no "</b>" after it at all, the search ends with nothing.
    for (std::size_t open = content.find(kBold); open != std::string_view::npos;
         open = content.find(kBold, open + 1)) {
        std::size_t inner = open + kBold.size();
        std::size_t close = content.find(kBoldEnd, inner);
        if (close == std::string_view::npos) return std::nullopt;
        if (content.substr(inner, close - inner).find('\n') == std::string_view::npos) {
            return content.substr(inner, close - inner);
        }
    }
    return std::nullopt;
}

// Replaces the span element, and the character before it, by its type, name and a blank.
std::string collapse_span(std::string_view content) {
    std::size_t start_index = content.find(kSpan);
    std::string return_type;
    if (auto bold = first_bold_text(content)) return_type = " " + std::string(strip_spaces(*bold));
    // This finds the first "</b>" in the whole text, which need not be the one that closed the
    // bold text chosen above.
    std::size_t index_left = index_of(content, kBoldEnd) + kBoldEnd.size();
    std::size_t index_right = index_of(content, kNoBreakSpace);
    std::string method;
    // When the entity does not come after that first "</b>", no method name is added.
    if (index_right > index_left) {
        method =
            " " + std::string(strip_spaces(content.substr(index_left, index_right - index_left)));
    }
    // An unclosed span runs to the end of the text.
    std::size_t last_close = content.rfind(kSpanEnd);
    // The element ends at the last "</span>" in the text, so several spans collapse into one.
    std::size_t end_index =
        last_close == std::string_view::npos ? content.size() : last_close + kSpanEnd.size();
    // The character just before "<span" is dropped too, taken whole even when it is multibyte.
    std::string_view prefix = start_index == 0
                                  ? std::string_view{}
                                  : content.substr(0, char_start_before(content, start_index));
    std::string result(prefix);
    result += return_type;
    result += method;
    result += ' ';
    result += content.substr(end_index);
    // Example: "x <span><b> int </b> foo&#160;</span>rest" gives prefix "x", return type " int"
    // and method " foo", so the result is "x int foo rest".
    return result;
}

// "java/lang/String;" -> "java.lang.String" and the other descriptor clean-ups.
std::string clean_descriptors(std::string content) {
    for (std::size_t i = 1; i < content.size(); ++i) {
        // Only a slash right after an ASCII letter becomes a dot. The loop starts at 1, so a
        // leading slash stays.
        if (content[i] == '/' && is_ascii_letter(content[i - 1])) content[i] = '.';
    }
    content = runtime::replace_all(std::move(content), ";", "");
    // The replacements run in order, so "Ljava/lang/String;" becomes "java.lang.String" once the
    // dots and the dropped semicolon are in place.
    content = runtime::replace_all(std::move(content), "Ljava", "java");
    content = runtime::replace_all(std::move(content), ":(", "(");
    return runtime::replace_all(std::move(content), ")I", ")");
}

}  // namespace

std::string RootScanner::get_rpm_package_name(std::string_view rpm_package_name) {
    // When package_name_part finds no such split, the input comes back unchanged.
    return std::string(runtime::package_name_part(rpm_package_name).value_or(rpm_package_name));
}

std::string RootScanner::remove_html_label(std::string_view content) {
    std::string text;
    // The span path takes precedence, so a text with both span and bold markup is collapsed as a
    // span.
    if (content.find(kSpan) != std::string_view::npos) {
        text = collapse_span(content);
    } else if (content.find(kBold) != std::string_view::npos) {
        text = runtime::replace_all(runtime::replace_all(std::string(content), kBold, ""), kBoldEnd,
                                    "");
    } else {
        text = std::string(content);
    }
    return clean_descriptors(std::move(text));
}

}  // namespace vorn::root_scanner
