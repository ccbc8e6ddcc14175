// The supplements tokenizer: whatever the text, its group brackets pair up, which the
// expression built from the tokens relies on.
#include <cstdlib>

#include "fuzz_input.hpp"
#include "vorn/migration_audit/datastruct/extras_label_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorn::extras_label_decode::ExtrasLabelDecoder;
    const std::string text(vorn::fuzz::text_of(data, size));
    const auto symbols =
        ExtrasLabelDecoder::_merge_symbol_name(ExtrasLabelDecoder::parser_supplements_name(text));
    long open = 0;
    for (const auto& symbol : symbols) {
        if (symbol.name == ExtrasLabelDecoder::LEFT_BRACKET) ++open;
        if (symbol.name == ExtrasLabelDecoder::RIGHT_BRACKET && --open < 0) std::abort();
    }
    if (open != 0) std::abort();
    return 0;
}
