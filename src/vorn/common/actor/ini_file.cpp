/*
 * Parses the upgrade configuration's INI text in one pass into a map of sections, each mapping a
 * lower-cased option name to its value, and answers lookups from that map. parse keeps two
 * pointers into the map it is building: the current section and the value that an indented line
 * may continue. Both point into std::map nodes, which stay where they are as later entries are
 * inserted. A line that is refused throws at once, so parse never returns a partly built IniFile.
 */
#include "vorn/common/actor/ini_file.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// The text is valid exactly when converting it to valid UTF-8 leaves it unchanged.
bool is_valid_utf8(std::string_view text) {
    return runtime::to_valid_utf8(text) == text;
}

[[noreturn]] void refuse(std::size_t line_number, std::string_view line, std::string_view why) {
    throw IniParseError("line " + std::to_string(line_number) + ": " + std::string(why) + ": " +
                        runtime::repr(line));
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
    if (!is_valid_utf8(text)) throw IniParseError("configuration text is not valid UTF-8");
    IniFile file;
    std::map<std::string, std::string>* section = nullptr;
    std::string* open_value = nullptr;  // the value that an indented line continues
    std::size_t line_number = 0;
    for (const auto& raw : runtime::split(text, "\n")) {
        ++line_number;
        const std::string line = runtime::rstrip(raw, "\r");
        const std::string stripped = runtime::strip(line);
        // A blank line ends any continuation, so an indented line after it is read as a new option
        // line.
        if (stripped.empty()) {
            open_value = nullptr;
            continue;
        }
        if (stripped.front() == '#' || stripped.front() == ';') continue;
        // line cannot be empty here because stripped is not, so front() is safe; indentation is
        // judged on the unstripped line.
        const bool indented = line.front() == ' ' || line.front() == '\t';
        // An indented line with no open value, such as one right after a section header, falls
        // through and must parse as an option line itself.
        if (indented && open_value) {
            *open_value += "\n" + stripped;
            continue;
        }
        open_value = nullptr;
        if (stripped.front() == '[') {
            // At least one character must lie between the brackets, so "[]" (size 2) is refused.
            if (stripped.back() != ']' || stripped.size() < 3)
                refuse(line_number, line, "bad section header");
            const std::string name = stripped.substr(1, stripped.size() - 2);
            if (file.sections_.count(name)) refuse(line_number, line, "section given twice");
            // Section names are stored exactly as written, without case folding.
            section = &file.sections_[name];
            continue;
        }
        // The first "=" or ":" splits the line, so "a: b=c" gives option a with the value "b=c".
        const auto delimiter = stripped.find_first_of("=:");
        if (delimiter == std::string::npos) refuse(line_number, line, "no \"=\" in option line");
        if (!section) refuse(line_number, line, "option before the first section");
        const std::string name = runtime::to_lower(runtime::strip(stripped.substr(0, delimiter)));
        if (name.empty()) refuse(line_number, line, "option without a name");
        if (section->count(name)) refuse(line_number, line, "option given twice");
        // The new value stays open, so "x = 1" followed by "  2" ends as "1\n2".
        open_value = &((*section)[name] = runtime::strip(stripped.substr(delimiter + 1)));
    }
    return file;
}

bool IniFile::has_section(const std::string& section) const {
    return sections_.count(section) > 0;
}

std::optional<std::string> IniFile::get(const std::string& section,
                                        const std::string& option) const {
    const auto found = sections_.find(section);
    if (found == sections_.end()) return std::nullopt;
    // Options were stored lower-cased, so the name is folded here to match; section is matched
    // exactly.
    const auto value = found->second.find(runtime::to_lower(option));
    if (value == found->second.end()) return std::nullopt;
    return value->second;
}

}  // namespace vorn::actor
