/*
 * Tokenizes Supplements expressions. The text is split into words, and each word's leading "(" and
 * its unmatched trailing ")" become separate bracket tokens. An exact "and" or "or" becomes an
 * operator, and every other word becomes a package token. Adjacent package tokens are then joined,
 * so that a requirement such as "foo >= 1.0" ends up as one token.
 */
#include "vorn/migration_audit/datastruct/extras_label_decode.hpp"

#include "vorn/runtime/text.hpp"

namespace vorn::extras_label_decode {

namespace {

using D = ExtrasLabelDecoder;

// The number of ")" at the end of `core` that close no "(" of `core` itself.
std::size_t unmatched_closers(const std::string& core) {
    // Tracing "F(x))": "(" gives depth 1, the next ")" returns to depth 0, and the final ")" is
    // unmatched, so the result is 1.
    std::size_t depth = 0, trailing_unmatched = 0;
    for (char c : core) {
        if (c == '(') {
            ++depth;
            trailing_unmatched = 0;
        } else if (c == ')') {
            if (depth > 0) {
                --depth;
                trailing_unmatched = 0;
            } else {
                ++trailing_unmatched;
            }
        } else {
            trailing_unmatched = 0;
        }
    }
    return trailing_unmatched;
}

void append_word(std::vector<Symbol>& symbols, const std::string& word) {
    std::size_t start = 0;
    while (start < word.size() && word[start] == '(') ++start;
    std::string core = word.substr(start);
    const std::size_t closers = unmatched_closers(core);
    // A bare word is an operator only when it is exactly "and" or "or", so "And" is a package.
    if (start == 0 && closers == 0) {
        if (word == D::AND || word == D::OR) {
            symbols.emplace_back(word, word);
        } else {
            symbols.emplace_back(D::PKG_NAME, word);
        }
        return;
    }
    // A word that touches a grouping bracket is never an operator; what it leaves inside
    // is a package text, possibly empty.
    for (std::size_t i = 0; i < start; ++i) symbols.emplace_back(D::LEFT_BRACKET, D::LEFT_BRACKET);
    // Only the unmatched closers are removed. "C))" gives pkg "C" and two ")" tokens, while "(B"
    // gives "(" and pkg "B".
    core.resize(core.size() - closers);
    symbols.emplace_back(D::PKG_NAME, core);
    for (std::size_t i = 0; i < closers; ++i) {
        symbols.emplace_back(D::RIGHT_BRACKET, D::RIGHT_BRACKET);
    }
}

}  // namespace

std::vector<Symbol> ExtrasLabelDecoder::parser_supplements_name(
    const std::string& supplements_name) {
    const auto words = runtime::split(supplements_name);
    // A single word loses one enclosing bracket pair only when it both starts with "(" and ends
    // with ")", so "(A)" gives "A".
    if (words.size() == 1) {
        const auto& word = words.front();
        if (word.size() >= 2 && word.front() == '(' && word.back() == ')') {
            return {Symbol(PKG_NAME, word.substr(1, word.size() - 2))};
        }
        return {Symbol(PKG_NAME, word)};
    }
    std::vector<Symbol> symbols;
    for (const auto& word : words) append_word(symbols, word);
    // "(A >= 1 or B)" tokenizes to "(", A, >=, 1, or, B, ")". The merge then joins "A >= 1" into a
    // single token.
    return _merge_symbol_name(std::move(symbols));
}

std::vector<Symbol> ExtrasLabelDecoder::_merge_symbol_name(std::vector<Symbol> symbols) {
    std::vector<Symbol> merged;
    for (std::size_t index = 0; index < symbols.size(); ++index) {
        if (symbols[index].name == PKG_NAME) {
            auto [symbol, last] = _merge_pkg_names(symbols, index);
            merged.push_back(std::move(symbol));
            // The loop then continues after the run just merged.
            index = last;
        } else {
            merged.push_back(symbols[index]);
        }
    }
    return merged;
}

std::pair<Symbol, std::size_t> ExtrasLabelDecoder::_merge_pkg_names(
    const std::vector<Symbol>& symbols, std::size_t index) {
    Symbol symbol = symbols.at(index);
    // The run stops at the first bracket or operator token.
    while (index + 1 < symbols.size() && symbols[index + 1].name == PKG_NAME) {
        symbol.value += " " + symbols[index + 1].value;
        ++index;
    }
    return {std::move(symbol), index};
}

}  // namespace vorn::extras_label_decode
