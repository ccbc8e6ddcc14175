/*
 * Turns Json values into JSON text, either whole through dumps or in pieces through dump_to.
 * Writer walks the value with its own stack of Open entries, one per array or object being
 * written. It writes scalars through write_scalar and escapes strings through append_string, and
 * float_text gives the text of each float. dumps leaves all text in Writer::out. With a sink set,
 * write hands out over whenever it reaches kPiece and once more at the end. writer_for has to
 * resolve the item separator before write runs.
 */
#include "vorn/runtime/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vorn::runtime {

namespace {

void append_hex4(std::string& out, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value & 0xFFFFu);
    out += buffer;
}

// Decodes one UTF-8 sequence at text[i]; invalid bytes decode as U+FFFD.
char32_t next_code_point(const std::string& text, size_t& i) {
    // The lead byte fixes the length: 0xC3 >> 5 is 0x6, so two bytes; continuation bytes
    // (10xxxxxx) and bytes from 0xF8 up give 0.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // A bad lead or a sequence cut off by the end of text consumes one byte only, so the bytes
    // after it are examined again.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload bits: for length 2 it is 0xFF >> 3 = 0x1F, and 0xC3 0xA9
    // decodes to (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        // On a byte that is not a continuation, only the lead is consumed and U+FFFD stands for
        // it.
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return cp;
}

// Whether a byte is written as it stands in every mode: printable ASCII other than the
// quote and the backslash.
bool plain_byte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// `spill` is called after each run of plain bytes, none longer than `run_limit`, and
// after each escape, so that a writer can hand over what it has gathered before a long
// text is whole in `out`.
template <class Spill>
void append_string(std::string& out, const std::string& text, bool ensure_ascii,
                   std::size_t run_limit, Spill spill) {
    out += '"';
    // The loop's increment is the spill call, so it runs after every run copied and every escape
    // written.
    for (size_t i = 0; i < text.size(); spill()) {
        // Runs of plain bytes, most of any text, are copied whole.
        size_t run_end = i;
        // With run_limit at npos the run is bounded only by the text and the first byte that needs
        // escaping.
        while (run_end < text.size() && run_end - i < run_limit &&
               plain_byte(static_cast<unsigned char>(text[run_end])))
            ++run_end;
        if (run_end > i) {
            out.append(text, i, run_end - i);
            i = run_end;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // ASCII reaching here is the quote, the backslash or a control byte below 0x20; DEL (0x7F)
        // counts as plain and is copied.
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                default:
                    append_hex4(out, c);
            }
            continue;
        }
        const size_t start = i;
        const char32_t cp = next_code_point(text, i);
        if (!ensure_ascii) {
            // The bytes next_code_point consumed are copied unchanged, so an invalid byte is
            // written as it stands rather than as U+FFFD.
            out.append(text, start, i - start);
        } else if (cp >= 0x10000) {
            // U+1F600 gives v = 0xF600, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            const char32_t v = cp - 0x10000;
            append_hex4(out, 0xD800 + (v >> 10));
            append_hex4(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_hex4(out, cp);
        }
    }
    out += '"';
}

// Without a run limit and with a spill that does nothing; used for object keys.
void append_string(std::string& out, const std::string& text, bool ensure_ascii) {
    append_string(out, text, ensure_ascii, std::string::npos, [] {});
}

// Writes with a stack of open containers instead of recursion, so a value of any depth
// is written in the stack space of one call.
struct Writer {
    // Text gathered for a sink is handed over in pieces of about this size.
    static constexpr std::size_t kPiece = 1 << 16;

    // Held by reference, so the options must outlive the writer.
    const DumpOptions& options;
    // Resolved by writer_for: options.item_separator, or the default that the indent picks when it
    // is empty.
    std::string item_separator;
    std::string out;
    // Null for dumps, so hand_over leaves all text in out.
    const std::function<void(std::string_view)>* sink = nullptr;

    // Passes what out holds to the sink and clears it; does nothing without a sink or with nothing
    // gathered.
    void hand_over() {
        if (!sink || out.empty()) return;
        (*sink)(out);
        out.clear();
    }

    // An array or object being written and its next member: in stored order, or in key
    // order when keys are sorted.
    struct Open {
        const Json* container;
        Json::const_iterator next;
        Json::const_iterator end;
        // Empty means stored order. opened is only called for non-empty containers, so a sorted
        // object always fills this.
        std::vector<Json::const_iterator> sorted;
        std::size_t sorted_next = 0;
        // Set by the first take, so the item separator goes before every member but the first.
        bool started = false;

        bool finished() const {
            return sorted.empty() ? next == end : sorted_next == sorted.size();
        }
        Json::const_iterator take() {
            started = true;
            return sorted.empty() ? next++ : sorted[sorted_next++];
        }
    };

    // With indent 2, options.depth 1 and depth 2, a line starts with (1 + 2) * 2 = 6 spaces.
    void newline(std::size_t depth) {
        if (options.indent < 0) return;
        out += '\n';
        out.append((options.depth + depth) * static_cast<std::size_t>(options.indent), ' ');
    }

    void write(const Json& root) {
        std::vector<Open> open;
        const Json* value = &root;
        for (;;) {
            if (value) {
                // Empty arrays and objects go to write_scalar as "[]" or "{}", with no line break
                // inside.
                if (value->is_structured() && !value->empty()) {
                    open.push_back(opened(*value));
                } else {
                    write_scalar(*value);
                }
                value = nullptr;
            }
            if (open.empty()) {
                hand_over();
                return;
            }
            // Checked once per step of the walk, so out may pass kPiece by one member's text
            // before it is handed over.
            if (out.size() >= kPiece) hand_over();
            Open& top = open.back();
            if (top.finished()) {
                // The closing bracket goes on its own line at the depth of the container itself,
                // one less than its members.
                newline(open.size() - 1);
                out += top.container->is_object() ? '}' : ']';
                open.pop_back();
                continue;
            }
            if (top.started) out += item_separator;
            newline(open.size());
            const auto member = top.take();
            if (top.container->is_object()) {
                append_string(out, member.key(), options.ensure_ascii);
                out += options.key_separator;
            }
            // The member is written on the next turn of the loop, before the top entry is looked
            // at again.
            value = &*member;
        }
    }

    Open opened(const Json& container) {
        Open entry{&container, container.begin(), container.end()};
        if (container.is_object() && options.sort_keys) {
            entry.sorted.reserve(container.size());
            for (auto it = container.begin(); it != container.end(); ++it)
                entry.sorted.push_back(it);
            // stable_sort keeps stored order among equal keys; only objects are sorted, and arrays
            // keep their order.
            std::stable_sort(entry.sorted.begin(), entry.sorted.end(),
                             [](const auto& a, const auto& b) { return a.key() < b.key(); });
        }
        // The opening bracket is written here, so opened must be called exactly when the
        // container's text begins.
        out += container.is_object() ? '{' : '[';
        return entry;
    }

    void write_scalar(const Json& value) {
        switch (value.type()) {
            case Json::value_t::boolean:
                out += value.get<bool>() ? "true" : "false";
                break;
            case Json::value_t::number_integer:
                out += std::to_string(value.get<std::int64_t>());
                break;
            case Json::value_t::number_unsigned:
                out += std::to_string(value.get<std::uint64_t>());
                break;
            case Json::value_t::number_float:
                out += float_text(value.get<double>());
                break;
            case Json::value_t::string:
                // A long string is also cut into runs of kPiece and handed over whenever out
                // reaches kPiece, so it need not be whole in memory.
                append_string(out, value.get_ref<const std::string&>(), options.ensure_ascii,
                              kPiece, [this] {
                                  if (out.size() >= kPiece) hand_over();
                              });
                break;
            case Json::value_t::array:
                out += "[]";
                break;
            case Json::value_t::object:
                out += "{}";
                break;
            // Covers null and any other type not listed.
            default:
                out += "null";
        }
    }
};

}  // namespace

// to_chars without a precision gives the shortest scientific form that reads back to the same
// double. The digits are then laid out positionally for exponents -4 to 15 and in exponent form
// otherwise. For example, 123.45 gives "1.2345e+02", digits "12345" and exponent 2, hence
// "123.45". For 1.0 the form is "1e+00", which is padded to "1.0".
std::string float_text(double value) {
    // Written as the bare tokens NaN, Infinity and -Infinity, which are not JSON numbers.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, end);
    const auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    // The sign is taken off and put back at the end; -0.0 gives "-0e+00", hence "-0.0".
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string text;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // 0.1 is "1e-01": exponent -1 adds no zeros after "0.", giving "0.1".
            text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exponent + 1) {
            text =
                digits + std::string(static_cast<size_t>(exponent + 1 - digits.size()), '0') + ".0";
        } else {
            text = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
        }
    } else {
        text = digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        char exp_text[16];
        // Two exponent digits at least: 1e-05, 1e+16, 1e+100.
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        text += exp_text;
    }
    return negative ? "-" + text : text;
}

namespace {

Writer writer_for(const DumpOptions& options) {
    Writer writer{options, options.item_separator, {}};
    // One line gets ", " and an indent gets ","; the key separator is taken from options as it is.
    if (writer.item_separator.empty()) writer.item_separator = options.indent < 0 ? ", " : ",";
    return writer;
}

}  // namespace

std::string dumps(const Json& value, const DumpOptions& options) {
    Writer writer = writer_for(options);
    writer.write(value);
    // No sink is set, so the whole text is in out.
    return std::move(writer.out);
}

void dump_to(const Json& value, const DumpOptions& options,
             const std::function<void(std::string_view)>& sink) {
    Writer writer = writer_for(options);
    // Points to the caller's function, which stays alive for the whole call; write's final
    // hand_over delivers the last piece.
    writer.sink = &sink;
    // Room for more than one piece, since out is handed over only after it has reached kPiece.
    writer.out.reserve(2 * Writer::kPiece);
    writer.write(value);
}

}  // namespace vorn::runtime
