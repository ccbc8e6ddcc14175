#pragma once
// Perl-compatible regular expressions (PCRE2) with the options the parsers of recorded
// command output need: a dot that matches line feeds, multi-line anchors and the
// extended layout that ignores blanks in the pattern.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::runtime {

struct RegexOptions {
    bool dotall = false;     // "." also matches a line feed
    bool multiline = false;  // "^" and "$" match at every line
    bool extended = false;   // unescaped blanks and line breaks of the pattern mean nothing
};

// The groups of one match; group 0 is the whole match. A group that took no part in the
// match is empty text.
class RegexMatch {
  public:
    explicit RegexMatch(std::vector<std::string> groups) : groups_(std::move(groups)) {}
    const std::string& group(std::size_t index) const { return groups_.at(index); }
    std::size_t size() const { return groups_.size(); }

  private:
    std::vector<std::string> groups_;
};

class Regex {
  public:
    // A pattern that does not compile raises ValueError with the engine's message and
    // the offset of the fault.
    explicit Regex(std::string_view pattern, RegexOptions options = {});
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The first match anywhere in subject, or nothing.
    std::optional<RegexMatch> search(std::string_view subject) const;

  private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace vorn::runtime
