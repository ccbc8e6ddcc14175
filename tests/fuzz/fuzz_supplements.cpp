// A supplements text as the supplements check reads it: tokens, then the expression
// over them, each capability judged by the parity of its length. Whatever the text, the
// expression gives a value or a fault.
#include <cstdlib>

#include "fuzz_input.hpp"
#include "vorn/migration_audit/check/pkg_audit/supplement_expression.hpp"
#include "vorn/migration_audit/datastruct/extras_label_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorn::extras_label_decode::ExtrasLabelDecoder;
    const std::string text(vorn::fuzz::text_of(data, size));
    std::vector<vorn::pkg_audit::Term> terms;
    for (const auto& symbol : ExtrasLabelDecoder::parser_supplements_name(text)) {
        if (symbol.name == ExtrasLabelDecoder::PKG_NAME) {
            terms.push_back({"value", symbol.value.size() % 2 == 1});
        } else {
            terms.push_back({symbol.name});
        }
    }
    vorn::pkg_audit::SupplementExpression expression(std::move(terms));
    if (!expression.evaluate() && expression.fault().empty()) std::abort();
    return 0;
}
