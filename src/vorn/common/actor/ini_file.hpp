#pragma once
// The INI dialect of the upgrade configuration file: "[section]" lines, "name = value"
// (or "name: value") option lines, full-line comments beginning with "#" or ";", and
// indented continuation lines. Option names are case-insensitive, section names are not,
// values are taken literally (no expansion). The whole text is parsed before any lookup,
// so a malformed file is refused as a whole.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::actor {

// A file that is not in the dialect above (also text that is not UTF-8).
class IniParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class IniFile {
  public:
    // Raises IniParseError naming the first line that cannot be read.
    static IniFile parse(std::string_view text);

    bool has_section(const std::string& section) const;
    // The option's value with its surrounding blanks removed; no value when the section
    // or the option is missing.
    std::optional<std::string> get(const std::string& section, const std::string& option) const;

  private:
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace vorn::actor
