/*
 * Parses RPM rich dependency text such as "(A and (B or C))" into a tree of RichDependency values.
 * is_rich first checks that one outer bracket pair spans the whole text, and parse then hands the
 * text to Parser. In the Parser, group reads operands separated by operator words and combine
 * checks that those words fit together and sets the kind. Malformed text yields nullopt, and only
 * nesting beyond kMaxDepth throws; parse_rich_require rethrows that error naming the package.
 */
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"

#include <array>

namespace vorn::pkg_audit {

namespace {

using Kind = RichDependency::Kind;

struct OperatorWord {
    std::string_view word;
    Kind kind;
};
// Each operator word that can start a combination, with the kind it gives; "else" is kept apart
// because it is valid only after if or unless.
constexpr std::array<OperatorWord, 6> kOperatorWords = {{{"and", Kind::And},
                                                         {"or", Kind::Or},
                                                         {"with", Kind::With},
                                                         {"without", Kind::Without},
                                                         {"if", Kind::If},
                                                         {"unless", Kind::Unless}}};
constexpr std::string_view kElse = "else";

// True for "else" as well, so that operand stops before it and group accepts it as a separator.
bool is_operator_word(std::string_view word) {
    if (word == kElse) return true;
    for (const auto& entry : kOperatorWords)
        if (entry.word == word) return true;
    return false;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Recursive descent over the text, each character read once; the recursion goes one level
// per bracket and stops at the depth limit.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The text must open with "(" and the outermost group must end exactly at the end of the text;
    // anything left after its ")" rejects the whole text.
    std::optional<RichDependency> whole() {
        if (text_.empty() || text_.front() != '(') return std::nullopt;
        auto dep = group(1);
        if (!dep || pos_ != text_.size()) return std::nullopt;
        return dep;
    }

  private:
    bool at_end() const { return pos_ >= text_.size(); }
    void skip_blanks() {
        while (!at_end() && is_blank(text_[pos_])) ++pos_;
    }

    // A run of non-blank characters whose own brackets pair ("perl(Foo)"); it ends before
    // a ")" that closes a bracket outside it.
    std::string_view word() {
        // "perl(Foo)" is read as one word because its own brackets pair; in "(A and perl(Foo))"
        // the word stops before the last ")", which closes the group.
        const std::size_t start = pos_;
        int open = 0;
        while (!at_end()) {
            const char c = text_[pos_];
            if (is_blank(c)) break;
            if (c == '(') ++open;
            if (c == ')') {
                if (open == 0) break;
                --open;
            }
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // At a "(": the group up to its ")".
    std::optional<RichDependency> group(int depth) {
        // The depth is checked before the "(" is consumed; the outermost group has depth 1, and
        // each nested bracket adds one through operand.
        if (depth > RichDependency::kMaxDepth)
            throw RichDependencyTooDeep("rich dependency nested deeper than " +
                                        std::to_string(RichDependency::kMaxDepth) + " levels");
        ++pos_;
        std::vector<RichDependency> operands;
        std::vector<std::string_view> words;
        while (true) {
            skip_blanks();
            auto part = operand(depth);
            if (!part) return std::nullopt;
            operands.push_back(std::move(*part));
            skip_blanks();
            // Text that ends inside a group before its ")" is malformed.
            if (at_end()) return std::nullopt;
            if (text_[pos_] == ')') {
                ++pos_;
                break;
            }
            const std::string_view next = word();
            if (!is_operator_word(next)) return std::nullopt;
            words.push_back(next);
        }
        // A group without operator words, as in "(A)", returns its single operand unchanged, so
        // the brackets add no node.
        if (words.empty()) return std::move(operands.front());
        return combine(std::move(operands), words);
    }

    std::optional<RichDependency> operand(int depth) {
        if (at_end()) return std::nullopt;
        if (text_[pos_] == '(') return group(depth + 1);
        // A simple require: its words up to an operator word or the closing bracket.
        RichDependency simple;
        while (true) {
            skip_blanks();
            if (at_end() || text_[pos_] == ')') break;
            const std::size_t mark = pos_;
            const std::string_view next = word();
            if (next.empty()) return std::nullopt;
            if (is_operator_word(next)) {
                // The position is rewound so that group reads the operator word itself.
                pos_ = mark;
                break;
            }
            if (!simple.text.empty()) simple.text += ' ';
            simple.text += next;
        }
        if (simple.text.empty()) return std::nullopt;
        return simple;
    }

    static std::optional<RichDependency> combine(std::vector<RichDependency> operands,
                                                 const std::vector<std::string_view>& words) {
        const std::string_view first = words.front();
        // An "else" without a preceding if or unless is rejected.
        if (first == kElse) return std::nullopt;
        RichDependency result;
        for (const auto& entry : kOperatorWords)
            if (entry.word == first) result.kind = entry.kind;
        // "(A if B else C)" gives the words [if, else] and passes; "(A if B if C)" and "(A if B or
        // C)" fail.
        if (result.kind == Kind::If || result.kind == Kind::Unless) {
            // A if B [else C]: at most one condition and one alternative.
            if (words.size() > 2 || (words.size() == 2 && words[1] != kElse)) return std::nullopt;
        } else if (result.kind == Kind::Without) {
            // "without" joins exactly two operands.
            if (words.size() != 1) return std::nullopt;
        } else {
            // and, or and with may chain, but only with the same word: "(A and B and C)" passes,
            // while "(A and B or C)" needs inner brackets.
            for (const auto& w : words)
                if (w != first) return std::nullopt;
        }
        result.parts = std::move(operands);
        return result;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// The depth may reach zero only at the last character: "(A) or (B)" fails at i = 2, where the
// first pair closes early.
bool RichDependency::is_rich(std::string_view text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        // The outer pair must close only at the end.
        if (depth == 0 && i + 1 < text.size()) return false;
        if (depth < 0) return false;
    }
    return depth == 0;
}

std::optional<RichDependency> RichDependency::parse(std::string_view text) {
    if (!is_rich(text)) return std::nullopt;
    return Parser(text).whole();
}

// Only the depth error is caught, and it is rethrown with the package's name so the refused
// require can be traced.
std::optional<RichDependency> parse_rich_require(std::string_view text,
                                                 const std::string& pkg_name) {
    try {
        return RichDependency::parse(text);
    } catch (const RichDependencyTooDeep& error) {
        throw RichDependencyTooDeep("a require of " + pkg_name + " is refused: " + error.what(),
                                    std::current_exception());
    }
}

}  // namespace vorn::pkg_audit
