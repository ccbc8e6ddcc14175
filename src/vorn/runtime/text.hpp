#pragma once
// Text helpers with the semantics the stored formats were written with: whitespace
// stripping and splitting, the quoted list form ['a', 'b'], path joining in which an
// absolute component restarts the path, and %s-style message formatting.
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vorn::runtime {

inline constexpr std::string_view kWhitespace = " \t\n\r\v\f";

std::string strip(std::string_view text, std::string_view chars = kWhitespace);
std::string lstrip(std::string_view text, std::string_view chars = kWhitespace);
std::string rstrip(std::string_view text, std::string_view chars = kWhitespace);

// Splits at runs of whitespace, dropping empty fields (leading/trailing whitespace too).
std::vector<std::string> split(std::string_view text);
// Splits at every occurrence of sep (not empty); max_split < 0 means no limit.
std::vector<std::string> split(std::string_view text, std::string_view sep, int max_split = -1);
// Splits at the last max_split occurrences of sep.
std::vector<std::string> rsplit(std::string_view text, std::string_view sep, int max_split = -1);
// Lines without their ends; "\r\n", "\n" and "\r" all end a line.
std::vector<std::string> splitlines(std::string_view text);

std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replace_all(std::string text, std::string_view from, std::string_view to);
std::string to_lower(std::string text);
std::string to_upper(std::string text);

// An ASCII digit, whatever the locale.
inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The quoted form of one text: 'abc', "it's", with backslash escapes for control bytes.
std::string repr(std::string_view text);
// ['a', 'b'] for a list of texts, [] when empty.
std::string list_repr(const std::vector<std::string>& items);

// Joins path components with "/": no "/" is added after one that already ends in "/",
// and a component that begins with "/" starts the path anew.
std::string path_join(const std::vector<std::string>& parts);
template <typename... Parts>
std::string path_join(const std::string& first, const Parts&... rest) {
    return path_join(std::vector<std::string>{first, std::string(rest)...});
}
std::string basename(std::string_view path);
std::string dirname(std::string_view path);

// Replaces each invalid UTF-8 sequence with U+FFFD, keeping every valid byte.
std::string to_valid_utf8(std::string_view bytes);

namespace detail {
template <typename T>
std::string to_text(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        return std::string(std::string_view(value));
    } else {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}
std::string percent_format(std::string_view format, const std::vector<std::string>& args);
}  // namespace detail

// Fills %s and %d placeholders in order with the text form of each argument; "%%" is a
// percent sign. With no arguments the format is returned unchanged.
template <typename... Args>
std::string percent_format(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return std::string(format);
    } else {
        return detail::percent_format(format, {detail::to_text(args)...});
    }
}

}  // namespace vorn::runtime
