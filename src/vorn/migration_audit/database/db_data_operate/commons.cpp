/*
 * Shared helpers for the data operations. They strip Unicode white space from UTF-8 text, build
 * package file names, find the most frequent key, and reduce Java member descriptions marked up in
 * HTML to dotted signatures. remove_html_label either collapses a span element through reduce_span
 * or drops bold tags, and in both cases then runs clean_descriptors. remove_html_label_or_warn
 * catches the ValueError that reduce_span can raise and returns no value after logging a warning.
 */
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"

#include <stdexcept>
#include <unordered_map>

#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/regex.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::commons {

namespace {

// Length in bytes of the UTF-8 encoded white-space character at `pos`, 0 when there is
// none. Covers the Unicode white-space class, not only ASCII blanks.
std::size_t space_at(const std::string& text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Precondition: pos < text.size(). Both callers only pass positions inside the text.
    const std::size_t left = text.size() - pos;
    const unsigned char c = byte(pos);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    if (left >= 2 && c == 0xc2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xa0)) return 2;
    // With fewer than three bytes left, none of the three-byte sequences checked below can fit.
    if (left < 3) return 0;
    const unsigned c1 = byte(pos + 1), c2 = byte(pos + 2);
    if (c == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;  // U+1680
    if (c == 0xe2 && c1 == 0x80 && (c2 <= 0x8a || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf))
        return 3;                                         // U+2000..200A, 2028, 2029, 202F
    if (c == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    return 0;
}

// Start of the UTF-8 character that ends just before `end`.
std::size_t previous_char_start(const std::string& text, std::size_t end) {
    // Precondition: end > 0. The loop steps back over continuation bytes (10xxxxxx). Example: for
    // "aé" (61 c3 a9) with end 3, it skips byte 2 and stops at 1.
    std::size_t pos = end - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xc0) == 0x80) --pos;
    return pos;
}

std::string unicode_strip(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t width = space_at(text, begin);
        if (width == 0) break;
        begin += width;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previous_char_start(text, end);
        // The width must equal end - start, so the whole last character has to be a space. A
        // trailing byte that merely looks like one does not count.
        if (start < begin || space_at(text, start) != end - start) break;
        end = start;
    }
    // For text that is all white space, begin reaches the size, the second loop does not run, and
    // the result is "".
    return text.substr(begin, end - begin);
}

std::size_t find_or_fail(const std::string& content, const std::string& mark) {
    const std::size_t pos = content.find(mark);
    if (pos == std::string::npos) throw runtime::ValueError("substring not found: " + mark);
    return pos;
}

// The span element is reduced to its bold type, the name after it and one blank.
std::string reduce_span(const std::string& content) {
    // Only called after "<span" was found, so start_index is never npos.
    const std::size_t start_index = content.find("<span");
    // The match is non-greedy, so it stops at the first "</b>", the same one that index_left uses.
    static const runtime::Regex bold("<b>(.*?)</b>");
    std::string return_type;
    if (const auto match = bold.search(content)) return_type = " " + unicode_strip(match->group(1));
    const std::size_t index_left = find_or_fail(content, "</b>") + 4;
    const std::size_t index_right = find_or_fail(content, "&#160");
    std::string method;
    // If "&#160" comes before the end of the first "</b>", the method part stays empty.
    if (index_right > index_left) method = content.substr(index_left, index_right - index_left);
    if (!method.empty()) method = " " + unicode_strip(method);
    const std::size_t span_close = content.rfind("</span>");
    if (span_close == std::string::npos) throw runtime::ValueError("substring not found: </span>");
    const std::size_t end_index = span_close + 7;
    // The character just before "<span" goes with the element.
    const std::string prefix = start_index == 0
                                   ? std::string()
                                   : content.substr(0, previous_char_start(content, start_index));
    // Example: "x<span><b>int</b> get&#160;</span>()" gives prefix "" + " int" + " get" + " " +
    // "()" = " int get ()".
    return prefix + return_type + method + " " + content.substr(end_index);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// JVM descriptors to dotted names: a "/" right after an ASCII letter becomes ".", then the
// descriptor punctuation goes.
std::string clean_descriptors(std::string content) {
    // The loop starts at 1 because each "/" needs a character before it. Example:
    // "Ljava/lang/String;" becomes "Ljava.lang.String;", then loses the ";", then becomes
    // "java.lang.String".
    for (std::size_t i = 1; i < content.size(); ++i) {
        if (content[i] == '/' && is_ascii_letter(content[i - 1])) content[i] = '.';
    }
    content = runtime::replace_all(std::move(content), ";", "");
    content = runtime::replace_all(std::move(content), "Ljava", "java");
    content = runtime::replace_all(std::move(content), ":(", "(");
    return runtime::replace_all(std::move(content), ")I", ")");
}

}  // namespace

std::string decorate_software(const std::optional<std::string>& software) {
    // No value or an empty name gives "".
    if (!software || software->empty()) return {};
    std::string stripped = unicode_strip(*software);
    if (stripped.empty()) return {};
    // Example: " foo-1.0 " becomes "foo-1.0.rpm", while "foo.rpm" is returned unchanged.
    if (stripped.size() >= 4 && stripped.compare(stripped.size() - 4, 4, ".rpm") == 0)
        return stripped;
    return stripped + ".rpm";
}

std::int64_t get_max_count_element(const std::vector<std::int64_t>& obj_list) {
    if (obj_list.empty()) throw std::out_of_range("list index out of range");
    std::unordered_map<std::int64_t, std::int64_t> counts;
    // The count starts at 1 for the first element, so a list with no repeats returns its first
    // element. Example: for [5,7,7,5], 7 reaches 2 first and 5 only ties it later, so the result
    // is 7.
    std::int64_t max_count = 1;
    std::int64_t max_count_element = obj_list.front();
    for (const std::int64_t element : obj_list) {
        const std::int64_t count = ++counts[element];
        if (count > max_count) {
            max_count = count;
            max_count_element = element;
        }
    }
    return max_count_element;
}

std::string remove_html_label(const std::string& content) {
    std::string text = content;
    if (text.find("<span") != std::string::npos) {
        text = reduce_span(text);
    } else if (text.find("<b>") != std::string::npos) {
        text = runtime::replace_all(std::move(text), "<b>", "");
        text = runtime::replace_all(std::move(text), "</b>", "");
    }
    return clean_descriptors(std::move(text));
}

std::optional<std::string> remove_html_label_or_warn(const std::string& content) {
    try {
        return remove_html_label(content);
    } catch (const runtime::ValueError& error) {
        logs::LOG.warning("skipped a difference text whose mark-up is not closed (" +
                          std::string(error.what()) + "): " + content);
        return std::nullopt;
    }
}

}  // namespace vorn::commons
