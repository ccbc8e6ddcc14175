#pragma once
// Splits a Supplements entry (a package name, or a rich expression such as
// "(A and (B or C))") into bracket, operator and package tokens for the supplements check.
#include <string>
#include <utility>
#include <vector>

namespace vorn::extras_label_decode {

struct Symbol {
    Symbol(std::string name, std::string value) : name(std::move(name)), value(std::move(value)) {}
    // The token text.
    const std::string& repr() const { return value; }

    std::string name;   // "(", ")", "pkg", "and" or "or"
    std::string value;  // the bracket or operator itself, or a package requirement text
};

class ExtrasLabelDecoder {
  public:
    ExtrasLabelDecoder() = delete;

    static inline const std::string LEFT_BRACKET = "(";
    static inline const std::string RIGHT_BRACKET = ")";
    static inline const std::string PKG_NAME = "pkg";
    static inline const std::string AND = "and";
    static inline const std::string OR = "or";

    // Tokens in the order of the text. Brackets that group (at the start of a word, or
    // closing more than the word opened) are tokens of their own, so the brackets of the
    // result always pair up; a capability's own brackets, as in "F(x)", stay in its name.
    // A single word is one package token, without one enclosing bracket pair.
    static std::vector<Symbol> parser_supplements_name(const std::string& supplements_name);
    // Joins each run of adjacent package tokens into one, with single spaces.
    static std::vector<Symbol> _merge_symbol_name(std::vector<Symbol> symbols);
    // The run of package tokens from `index` merged into one, and the run's last index.
    static std::pair<Symbol, std::size_t> _merge_pkg_names(const std::vector<Symbol>& symbols,
                                                           std::size_t index);
};

}  // namespace vorn::extras_label_decode
