#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"

#include <map>

#include "vorn/runtime/text.hpp"

namespace vorn::pkg_audit {

namespace {

using Kind = RichDependency::Kind;

const std::map<std::string, Kind>& operator_words() {
    static const std::map<std::string, Kind> words = {
        {"and", Kind::And},         {"or", Kind::Or}, {"with", Kind::With},
        {"without", Kind::Without}, {"if", Kind::If}, {"unless", Kind::Unless},
    };
    return words;
}

std::optional<RichDependency> operand(const std::string& text) {
    const std::string stripped = runtime::strip(text);
    if (stripped.empty()) return std::nullopt;
    if (stripped.front() == '(') {
        if (!RichDependency::is_rich(stripped)) return std::nullopt;
        return RichDependency::parse(stripped);
    }
    RichDependency simple;
    simple.text = stripped;
    return simple;
}

}  // namespace

bool RichDependency::is_rich(const std::string& text) {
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

std::optional<RichDependency> RichDependency::parse(const std::string& text) {
    if (!is_rich(text)) return std::nullopt;
    const std::string body = text.substr(1, text.size() - 2);
    // Cut the body into operands and operator words at bracket depth 0.
    std::vector<std::string> operands{""};
    std::vector<std::string> words;
    int depth = 0;
    std::string word;
    auto flush_word = [&] {
        if (word.empty()) return;
        if (depth == 0 && (operator_words().count(word) || word == "else")) {
            words.push_back(word);
            operands.emplace_back();
        } else {
            operands.back() += (operands.back().empty() ? "" : " ") + word;
        }
        word.clear();
    };
    for (char c : body) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth == 0 && (c == ' ' || c == '\t' || c == '\n')) {
            flush_word();
            continue;
        }
        if (depth > 0 && !word.empty() && (c == ' ' || c == '\t' || c == '\n')) {
            word += c;
            continue;
        }
        word += c;
    }
    flush_word();
    if (words.empty()) return operand(body);

    std::vector<RichDependency> parsed;
    for (const auto& text_of_operand : operands) {
        auto part = operand(text_of_operand);
        if (!part) return std::nullopt;
        parsed.push_back(std::move(*part));
    }
    RichDependency result;
    const std::string& first = words.front();
    if (first == "else") return std::nullopt;
    result.kind = operator_words().at(first);
    if (result.kind == Kind::If || result.kind == Kind::Unless) {
        // A if B [else C]: at most one condition and one alternative.
        if (words.size() > 2 || (words.size() == 2 && words[1] != "else")) return std::nullopt;
    } else if (result.kind == Kind::Without) {
        if (words.size() != 1) return std::nullopt;
    } else {
        for (const auto& w : words)
            if (w != first) return std::nullopt;
    }
    result.parts = std::move(parsed);
    return result;
}

}  // namespace vorn::pkg_audit
