#include "vorn/runtime/rpm_version.hpp"

#include <array>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::runtime {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_separator(char c) {
    return c == '_' || c == '.' || c == '+' || c == '-';
}

bool is_numeric(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Three-way comparison of two digit texts by their integer value, without any width
// limit: leading zeros are skipped, then the longer text is the larger number.
int compare_digit_texts(std::string_view a, std::string_view b) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Byte order of UTF-8 text is the order of its code points.
int compare_texts(std::string_view a, std::string_view b) {
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The verdict of an operator on a three-way order (target against source).
bool verdict(std::string_view symbol, int order) {
    if (symbol == ">=") return order >= 0;
    if (symbol == ">") return order > 0;
    if (symbol == "<=") return order <= 0;
    if (symbol == "<") return order < 0;
    if (symbol == "=") return order == 0;
    return false;
}

// Byte length of the white-space character at pos, 0 when there is none. White space is
// what a Unicode-aware "\s" accepts: the ASCII blanks and controls \t..\r, \x1c..\x1f,
// and the Unicode separators.
std::size_t whitespace_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    auto c = static_cast<unsigned char>(text[pos]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    auto byte = [&](std::size_t i) -> unsigned {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    if (c == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
    if (c == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xe2 && byte(1) == 0x80) {
        unsigned d = byte(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
    }
    if (c == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Alternatives in the order the require expression tries them.
constexpr std::array<std::string_view, 6> kOperators = {"<", "<=", "=", "!=", ">=", ">"};

std::string_view up_to_line_feed(std::string_view text) {
    return text.substr(0, std::min(text.find('\n'), text.size()));
}

VersionParts parts_of(const Json& value, const char* key) {
    if (!value.contains(key)) throw KeyError(key);
    const Json& list = value.at(key);
    if (!list.is_array()) throw TypeError(std::string("version component is not a list: ") + key);
    VersionParts parts;
    parts.reserve(list.size());
    for (const Json& part : list) {
        if (!part.is_string()) throw TypeError(std::string("version part is not text: ") + key);
        parts.push_back(part.get<std::string>());
    }
    return parts;
}

// The text after the last colon of the first line that holds `word` with a colon after it
// and ends in a line feed, as "word(.*):(.*)\n" finds it.
std::optional<std::string_view> info_field(std::string_view output, std::string_view word) {
    std::size_t from = 0;
    while (true) {
        std::size_t at = output.find(word, from);
        if (at == std::string_view::npos) return std::nullopt;
        std::size_t line_end = output.find('\n', at + word.size());
        if (line_end == std::string_view::npos) return std::nullopt;
        std::string_view rest = output.substr(at + word.size(), line_end - at - word.size());
        std::size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos) return rest.substr(colon + 1);
        from = at + 1;
    }
}

}  // namespace

Json VersionMap::to_json() const {
    Json value = Json::object();
    value["epoch"] = epoch;
    value["version"] = version;
    value["release"] = release;
    return value;
}

VersionMap VersionMap::from_json(const Json& value) {
    if (!value.is_object()) throw TypeError("version map is not an object");
    return VersionMap{parts_of(value, "epoch"), parts_of(value, "version"),
                      parts_of(value, "release")};
}

VersionParts split_version(std::optional<std::string_view> version) {
    VersionParts parts;
    if (!version) return parts;
    std::string_view text = *version;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_separator(text[i])) {
            ++i;
            continue;
        }
        bool digits = is_digit(text[i]);
        std::size_t start = i;
        while (i < text.size() && !is_separator(text[i]) && is_digit(text[i]) == digits) ++i;
        parts.emplace_back(text.substr(start, i - start));
    }
    while (!parts.empty() && parts.back() == "0") parts.pop_back();
    return parts;
}

VersionMap parse_version(std::string_view spec_version) {
    VersionMap map;
    std::string_view rest = spec_version;
    if (std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        map.epoch = split_version(rest.substr(0, colon));
        rest = rest.substr(colon + 1);
        rest = rest.substr(0, std::min(rest.find(':'), rest.size()));
    }
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        std::string_view release = rest.substr(dash + 1);
        map.release = split_version(release.substr(0, std::min(release.find('-'), release.size())));
        rest = rest.substr(0, dash);
    }
    map.version = split_version(rest);
    return map;
}

std::optional<ParsedRequire> match_require(std::string_view require) {
    // The name may not cross a line feed, so its end lies on the first line; the longest
    // name that leads to a match wins, as with a greedy group.
    std::size_t first_line_end = up_to_line_feed(require).size();
    for (std::size_t end = first_line_end + 1; end-- > 0;) {
        std::size_t blank = whitespace_length(require, end);
        if (blank == 0) continue;
        std::size_t op_at = end + blank;
        for (std::string_view op : kOperators) {
            if (require.substr(op_at, op.size()) != op) continue;
            std::size_t second_blank = whitespace_length(require, op_at + op.size());
            if (second_blank == 0) continue;
            std::string_view rest = require.substr(op_at + op.size() + second_blank);
            return ParsedRequire{std::string(require.substr(0, end)), std::string(op),
                                 parse_version(up_to_line_feed(rest))};
        }
    }
    return std::nullopt;
}

ParsedRequire parse_require(std::string_view require) {
    if (auto parsed = match_require(require)) return std::move(*parsed);
    return ParsedRequire{std::string(require), "", VersionMap{}};
}

PartVerdict compare_single_version(std::string_view target_version, std::string_view symbol,
                                   std::string_view src_version) {
    bool target_numeric = is_numeric(target_version);
    bool src_numeric = is_numeric(src_version);
    int order;
    if (target_numeric && src_numeric) {
        order = compare_digit_texts(target_version, src_version);
    } else if (src_numeric) {
        order = -1;
    } else if (target_numeric) {
        order = 1;
    } else {
        order = compare_texts(target_version, src_version);
    }
    // A mixed pair is never equal, even though its order is known.
    return PartVerdict{order == 0, verdict(symbol, order)};
}

bool compare_version(const VersionMap& target_version, std::string_view symbol,
                     const VersionMap& src_version) {
    bool is_satisfying = false;
    const VersionParts VersionMap::*components[] = {&VersionMap::epoch, &VersionMap::version,
                                                    &VersionMap::release};
    for (auto component : components) {
        const VersionParts& target = target_version.*component;
        const VersionParts& src = src_version.*component;
        std::size_t common = std::min(target.size(), src.size());
        for (std::size_t i = 0; i < common; ++i) {
            PartVerdict part = compare_single_version(target[i], symbol, src[i]);
            is_satisfying = part.is_satisfying;
            if (!part.is_equal) return is_satisfying;
        }
        if (target.size() != src.size()) {
            return verdict(symbol, target.size() > src.size() ? 1 : -1);
        }
    }
    return is_satisfying;
}

VersionMap parse_rpm_info_version(std::string_view rpm_info_output) {
    auto field = [&](std::string_view word) -> VersionParts {
        auto value = info_field(rpm_info_output, word);
        if (!value) return {};
        return split_version(strip(*value));
    };
    VersionMap map;
    map.epoch = field("Epoch");
    map.version = field("Version");
    map.release = field("Release");
    return map;
}

}  // namespace vorn::runtime
