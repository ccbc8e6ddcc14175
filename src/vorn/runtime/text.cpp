/*
 * Implements the text helpers on string_view input, always returning new strings. The detail half
 * of percent_format receives texts that the header template has already converted.
 */
#include "vorn/runtime/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vorn::runtime {

std::string strip(std::string_view text, std::string_view chars) { return lstrip(rstrip(text, chars), chars); }

std::string lstrip(std::string_view text, std::string_view chars) {
    const auto start = text.find_first_not_of(chars);
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string rstrip(std::string_view text, std::string_view chars) {
    const auto end = text.find_last_not_of(chars);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (true) {
        // npos here means only whitespace remains, so trailing whitespace adds no empty field.
        i = text.find_first_not_of(kWhitespace, i);
        if (i == std::string_view::npos) break;
        auto end = text.find_first_of(kWhitespace, i);
        if (end == std::string_view::npos) end = text.size();
        fields.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return fields;
}

std::vector<std::string> split(std::string_view text, std::string_view sep, int max_split) {
    std::vector<std::string> fields;
    size_t start = 0;
    // max_split counts cuts, not fields: "a,b,c" with max_split 1 gives ["a", "b,c"], and 0 gives
    // the whole text as one field.
    while (max_split < 0 || static_cast<int>(fields.size()) < max_split) {
        const auto pos = text.find(sep, start);
        if (pos == std::string_view::npos) break;
        fields.emplace_back(text.substr(start, pos - start));
        start = pos + sep.size();
    }
    // The remainder is always added, so "" gives [""] and "a," gives ["a", ""].
    fields.emplace_back(text.substr(start));
    return fields;
}

std::vector<std::string> rsplit(std::string_view text, std::string_view sep, int max_split) {
    if (max_split < 0) return split(text, sep);
    std::vector<std::string> fields;
    size_t end = text.size();
    while (static_cast<int>(fields.size()) < max_split) {
        // Keeps end - sep.size() below from wrapping round when fewer bytes than sep remain.
        if (end < sep.size()) break;
        // For "a.b.c", "." and max_split 1: rfind from 4 finds 3, "c" is taken and end becomes 3,
        // then "a.b" is added and the reversal gives ["a.b", "c"].
        const auto pos = text.rfind(sep, end - sep.size());
        if (pos == std::string_view::npos) break;
        fields.emplace_back(text.substr(pos + sep.size(), end - pos - sep.size()));
        end = pos;
    }
    fields.emplace_back(text.substr(0, end));
    std::reverse(fields.begin(), fields.end());
    return fields;
}

std::vector<std::string> splitlines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A final line end adds no empty line: "a\n" gives ["a"], while "a\n\nb" gives ["a", "", "b"].
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Scanning resumes after the inserted text, so a replacement that contains from is not
        // replaced again.
        pos += to.size();
    }
    return text;
}

std::string to_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string to_upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string repr(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    // Double quotes are chosen only when the text holds a single quote and no double quote, so
    // only the quote in use ever needs escaping.
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    for (unsigned char c : text) {
        if (c == quote || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += quote;
    return out;
}

std::string list_repr(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += repr(items[i]);
    }
    return out + "]";
}

std::string path_join(const std::vector<std::string>& parts) {
    std::string path;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // The first part is taken as is, and an absolute part discards what came before: ("a",
        // "b/", "/c", "d") gives "/c/d", and ("a", "b/", "c") gives "a/b/c".
        if (i == 0 || (!part.empty() && part.front() == '/')) {
            path = part;
        } else if (path.empty() || path.back() == '/') {
            path += part;
        } else {
            path += '/' + part;
        }
    }
    return path;
}

std::string basename(std::string_view path) {
    const auto pos = path.rfind('/');
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string dirname(std::string_view path) {
    const auto pos = path.rfind('/');
    if (pos == std::string_view::npos) return {};
    std::string head(path.substr(0, pos + 1));
    // Trailing slashes are dropped unless the head is slashes only: "/usr/lib" gives "/usr",
    // "a//b" gives "a", "/f" keeps "/", and a path with no slash gives "".
    const std::string trimmed = rstrip(head, "/");
    return trimmed.empty() ? head : trimmed;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int length = 0;
        char32_t min_value = 0;
        // Leads C0, C1, F5 to FF and stray continuation bytes 80 to BF keep length 0 and are
        // replaced.
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, min_value = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min_value = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min_value = 0x10000;
        bool valid = length > 0 && i + length <= bytes.size();
        char32_t cp = valid ? lead & (0xFF >> (length + 1)) : 0;
        for (int k = 1; valid && k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // Rejects overlong forms (E0 80 80 decodes below 0x800), values past U+10FFFF and UTF-16
        // surrogates.
        if (valid && (cp < min_value || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the lead byte is consumed on failure, so the following bytes are examined
            // afresh: C3 41 gives U+FFFD and then A.
            ++i;
        }
    }
    return out;
}

namespace detail {
std::string percent_format(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char spec = format[i + 1];
            if (spec == '%') {
                out += '%';
                ++i;
                continue;
            }
            // When args run out the placeholder stays as written; %r quotes its argument with
            // repr, while %s and %d insert the converted text.
            if ((spec == 's' || spec == 'd' || spec == 'r') && next < args.size()) {
                out += spec == 'r' ? repr(args[next++]) : args[next++];
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
}  // namespace detail

}  // namespace vorn::runtime
