/*
 * Implements RPM version handling for text from spec files, requires and `rpm -qi` output.
 * parse_version, parse_require and parse_rpm_info_version turn text into a VersionMap that holds
 * both split parts and the fields as written. compare_version and compare_evr then order two maps
 * by running rpm_vercmp on the texts that epoch_text, version_text and release_text give, where a
 * written field wins over its joined parts. The JSON helpers carry maps between components. No
 * function keeps or shares state between calls.
 */
#include "vorn/runtime/rpm_version.hpp"

#include <array>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::runtime {

namespace {

// Used only by split_version; rpm_vercmp has its own wider rule, under which any character that is
// not an ASCII letter, digit, "~" or "^" separates.
bool is_separator(char c) {
    return c == '_' || c == '.' || c == '+' || c == '-';
}

// Three-way comparison of two digit texts by their integer value, without any width
// limit: leading zeros are skipped, then the longer text is the larger number.
int compare_digit_texts(std::string_view a, std::string_view b) {
    // find_first_not_of gives npos for an all-zero text and the min clamps it to the size, so
    // "000" becomes empty and equals "0". Example: "007" against "10" becomes "7" against "10",
    // and the shorter text gives -1.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Both texts now have the same length and no leading zeros, so their byte order is their
    // numeric order.
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Byte order of UTF-8 text is the order of its code points.
int compare_texts(std::string_view a, std::string_view b) {
    int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_alnum(char c) {
    return is_digit(c) || is_ascii_alpha(c);
}

// "!=" is missing here although kOperators accepts it, so compare_version rejects a parsed "!="
// require.
bool is_version_operator(std::string_view symbol) {
    return symbol == ">=" || symbol == ">" || symbol == "<=" || symbol == "<" || symbol == "=";
}

// A missing key and a value that is not a string both give no value, so a number under "written"
// is dropped without an error.
std::optional<std::string> optional_text(const Json& value, const char* key) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Example: ["2", "17"] gives "2.17", and an empty list gives "", which unversioned treats as
// absent.
std::string joined(const VersionParts& parts) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += '.';
        text += part;
    }
    return text;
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
    // Reads past the end as 0, so a multibyte sequence cut short by the end of the text never
    // counts as white space.
    auto byte = [&](std::size_t i) -> unsigned {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0u;
    };
    // U+0085 and U+00A0.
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
    // find gives npos when there is no line feed, and the min clamps that to the whole text.
    return text.substr(0, std::min(text.find('\n'), text.size()));
}

VersionParts parts_of(const Json& value, const char* key) {
    // KeyError for a missing key, TypeError for a value that is not a list or for an element that
    // is not text; the list order is kept.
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
        // When no line feed follows this hit, none follows any later hit either, so the search can
        // stop.
        std::size_t line_end = output.find('\n', at + word.size());
        if (line_end == std::string_view::npos) return std::nullopt;
        std::string_view rest = output.substr(at + word.size(), line_end - at - word.size());
        // The last colon, as the greedy first group leaves it. Example: "Version     : 5.1.8\n"
        // gives " 5.1.8", which the caller strips.
        std::size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos) return rest.substr(colon + 1);
        // Retries one byte further on, so a later hit on the same or a following line is still
        // found.
        from = at + 1;
    }
}

}  // namespace

// Parts only; the written fields are lost, so a map read back from this compares by its joined
// parts.
Json VersionMap::to_json() const {
    Json value = Json::object();
    value["epoch"] = epoch;
    value["version"] = version;
    value["release"] = release;
    return value;
}

VersionMap VersionMap::from_json(const Json& value) {
    if (!value.is_object()) throw TypeError("version map is not an object");
    VersionMap map{
        parts_of(value, "epoch"), parts_of(value, "version"), parts_of(value, "release"), {}};
    // "written" is used only when it is an object, and each field in it only when it is text.
    if (const auto it = value.find("written"); it != value.end() && it->is_object()) {
        map.written.epoch = optional_text(*it, "epoch");
        map.written.version = optional_text(*it, "version");
        map.written.release = optional_text(*it, "release");
    }
    return map;
}

Json VersionMap::to_json_with_written() const {
    Json value = to_json();
    if (written.empty()) return value;
    Json fields = Json::object();
    if (written.epoch) fields["epoch"] = *written.epoch;
    if (written.version) fields["version"] = *written.version;
    if (written.release) fields["release"] = *written.release;
    value["written"] = std::move(fields);
    return value;
}

// Each present field is both split and kept as written, while an absent one gets neither. Example:
// release "0" splits to [], yet release_text still returns "0".
VersionMap VersionMap::from_fields(std::optional<std::string_view> epoch,
                                   std::optional<std::string_view> version,
                                   std::optional<std::string_view> release) {
    VersionMap map{split_version(epoch), split_version(version), split_version(release), {}};
    if (epoch) map.written.epoch = std::string(*epoch);
    if (version) map.written.version = std::string(*version);
    if (release) map.written.release = std::string(*release);
    return map;
}

std::string VersionMap::epoch_text() const {
    // Only the written epoch is stripped; written version and release come back unchanged.
    return written.epoch ? std::string(strip(*written.epoch)) : joined(epoch);
}

std::string VersionMap::version_text() const {
    return written.version ? *written.version : joined(version);
}

std::string VersionMap::release_text() const {
    return written.release ? *written.release : joined(release);
}

bool VersionMap::unversioned() const {
    // A written "0" is not empty, so a map whose release was written as "0" counts as versioned.
    return epoch_text().empty() && version_text().empty() && release_text().empty();
}

std::optional<std::string> VersionMap::written_evr() const {
    if (written.empty()) return std::nullopt;
    std::string text;
    const std::string epoch_field = epoch_text();
    // Example: epoch "1", version "2.17", release "3" gives "1:2.17-3"; with epoch "0" it gives
    // "2.17-3".
    if (!epoch_field.empty() && epoch_field != "0") text += epoch_field + ":";
    text += version_text();
    const std::string release_field = release_text();
    if (!release_field.empty()) text += "-" + release_field;
    return text;
}

int rpm_vercmp(std::string_view left, std::string_view right) {
    // Equal texts, separators included, are equal at once; otherwise "1.0" and "1_0" also come out
    // equal through the loop.
    if (left == right) return 0;
    std::size_t i = 0;
    std::size_t j = 0;
    // "~" and "^" are kept out of the skipped set so that the branches below see them.
    const auto separator = [](char c) { return !is_ascii_alnum(c) && c != '~' && c != '^'; };
    while (i < left.size() || j < right.size()) {
        while (i < left.size() && separator(left[i])) ++i;
        while (j < right.size() && separator(right[j])) ++j;
        // '\0' here always means the end, because a NUL inside the text counts as a separator and
        // was skipped above.
        const char a = i < left.size() ? left[i] : '\0';
        const char b = j < right.size() ? right[j] : '\0';
        // A tilde sorts before everything, the end of the text included.
        if (a == '~' || b == '~') {
            // Example: "1.0~rc1" against "1.0" reaches "~" against the end and gives -1.
            if (a != '~') return 1;
            if (b != '~') return -1;
            ++i;
            ++j;
            continue;
        }
        // A caret sorts after the end of the text but before anything else.
        if (a == '^' || b == '^') {
            // Example: "1.0^git" against "1.0" reaches "^" against the end and gives 1.
            if (a == '\0') return -1;
            if (b == '\0') return 1;
            if (a != '^') return 1;
            if (b != '^') return -1;
            ++i;
            ++j;
            continue;
        }
        // One side is at its end with no "~" or "^" on the other side; the tail check below
        // decides.
        if (a == '\0' || b == '\0') break;
        // The left character decides the kind of run; it is always a letter or digit here, so the
        // left run is never empty.
        const bool numeric = is_digit(a);
        const auto in_run = [numeric](char c) { return numeric ? is_digit(c) : is_ascii_alpha(c); };
        std::size_t i_end = i;
        std::size_t j_end = j;
        while (i_end < left.size() && in_run(left[i_end])) ++i_end;
        while (j_end < right.size() && in_run(right[j_end])) ++j_end;
        const std::string_view one = left.substr(i, i_end - i);
        const std::string_view two = right.substr(j, j_end - j);
        // A digit run is newer than a letter run.
        if (two.empty()) return numeric ? 1 : -1;
        const int order = numeric ? compare_digit_texts(one, two) : compare_texts(one, two);
        if (order != 0) return order;
        i = i_end;
        j = j_end;
    }
    // Example: "1.0.1" against "1.0" breaks with text left on the left side and gives 1. Trailing
    // separators alone leave both sides done, so "1.0." equals "1.0".
    const bool left_done = i >= left.size();
    const bool right_done = j >= right.size();
    if (left_done && right_done) return 0;
    return left_done ? -1 : 1;
}

int compare_evr(const VersionMap& left, const VersionMap& right) {
    const auto epoch_of = [](const VersionMap& map) {
        std::string text = map.epoch_text();
        return text.empty() ? std::string("0") : text;
    };
    if (int order = rpm_vercmp(epoch_of(left), epoch_of(right))) return order;
    if (int order = rpm_vercmp(left.version_text(), right.version_text())) return order;
    const std::string left_release = left.release_text();
    const std::string right_release = right.release_text();
    // Example: "2.17" against "2.17-3" gives 0, because the releases are ignored.
    if (left_release.empty() || right_release.empty()) return 0;
    return rpm_vercmp(left_release, right_release);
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
    std::optional<std::string_view> epoch;
    std::optional<std::string_view> release;
    std::string_view rest = spec_version;
    if (std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        epoch = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
        // The dash search below sees only the text after the epoch, so "1-2:3" keeps "1-2" as
        // epoch and "3" as version.
        rest = rest.substr(0, std::min(rest.find(':'), rest.size()));
    }
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        std::string_view after = rest.substr(dash + 1);
        release = after.substr(0, std::min(after.find('-'), after.size()));
        rest = rest.substr(0, dash);
    }
    // The version is always passed, so even "" is stored as a written version and written_evr then
    // gives "".
    return VersionMap::from_fields(epoch, rest, release);
}

std::optional<ParsedRequire> match_require(std::string_view require) {
    // The name may not cross a line feed, so its end lies on the first line; the longest
    // name that leads to a match wins, as with a greedy group.
    std::size_t first_line_end = up_to_line_feed(require).size();
    // Walks end down from the first line feed, or the text end, to 0, so the longest name is tried
    // first; the blank at end may be that line feed itself.
    for (std::size_t end = first_line_end + 1; end-- > 0;) {
        std::size_t blank = whitespace_length(require, end);
        if (blank == 0) continue;
        std::size_t op_at = end + blank;
        // "<" comes before "<=", but for "<=" it fails the second-blank check, and the loop goes
        // on to "<=".
        for (std::string_view op : kOperators) {
            if (require.substr(op_at, op.size()) != op) continue;
            std::size_t second_blank = whitespace_length(require, op_at + op.size());
            if (second_blank == 0) continue;
            // Only one blank is consumed, so further spaces stay at the start of the version text.
            std::string_view rest = require.substr(op_at + op.size() + second_blank);
            return ParsedRequire{std::string(require.substr(0, end)), std::string(op),
                                 parse_version(up_to_line_feed(rest))};
        }
    }
    return std::nullopt;
}

ParsedRequire parse_require(std::string_view require) {
    if (auto parsed = match_require(require)) return std::move(*parsed);
    // The name keeps the whole text, line feeds included.
    return ParsedRequire{std::string(require), "", VersionMap{}};
}

PartVerdict compare_single_version(std::string_view target_version, std::string_view symbol,
                                   std::string_view src_version) {
    const int order = rpm_vercmp(target_version, src_version);
    // is_equal does not depend on the symbol; is_satisfying comes from verdict, so it is false for
    // "!=".
    return PartVerdict{order == 0, verdict(symbol, order)};
}

bool compare_version(const VersionMap& target_version, std::string_view symbol,
                     const VersionMap& src_version) {
    // An unconstrained require.
    if (symbol.empty()) return true;
    if (!is_version_operator(symbol)) return false;
    // Without a version on either side there is nothing to rule a match out.
    if (target_version.unversioned() || src_version.unversioned()) return true;
    const int order = compare_evr(target_version, src_version);
    // A provide without release stands for every release of its version.
    if (order == 0 && target_version.release_text().empty() && !src_version.release_text().empty())
        return true;
    return verdict(symbol, order);
}

VersionMap parse_rpm_info_version(std::string_view rpm_info_output) {
    auto field = [&](std::string_view word) -> std::optional<std::string> {
        auto value = info_field(rpm_info_output, word);
        if (!value) return std::nullopt;
        return std::string(strip(*value));
    };
    const auto epoch = field("Epoch");
    const auto version = field("Version");
    const auto release = field("Release");
    // A word that is not found gives no written field and empty parts.
    return VersionMap::from_fields(epoch, version, release);
}

std::optional<std::string_view> package_name_part(std::string_view name_version_release) {
    std::string_view line = up_to_line_feed(name_version_release);
    // Fewer than five characters cannot hold three non-empty pieces and two dashes.
    if (line.size() < 5) return std::nullopt;
    // The last "-" with a character after it, then the last "-" at least two places
    // before that one that leaves a name in front.
    std::size_t second = line.rfind('-', line.size() - 2);
    if (second == std::string_view::npos || second < 3) return std::nullopt;
    // Searching from second-2 keeps at least one character between the two dashes; first == 0
    // would mean an empty name. Example: in "bash-5.1.8-6.el9.x86_64" second is 10 and first is 4,
    // giving "bash".
    std::size_t first = line.rfind('-', second - 2);
    if (first == std::string_view::npos || first == 0) return std::nullopt;
    return line.substr(0, first);
}

}  // namespace vorn::runtime
