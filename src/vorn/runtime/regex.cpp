/*
 * Compiles a pattern once with PCRE2 into an opaque Compiled held by Regex. search runs it against
 * a subject and copies every capture group into a RegexMatch. Compile and match failures both
 * become ValueError carrying the engine's message.
 */
#include "vorn/runtime/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "vorn/runtime/errors.hpp"

namespace vorn::runtime {

namespace {
// These deleters let unique_ptr release PCRE2 objects through the library's own free functions.
struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

std::uint32_t compile_flags(const RegexOptions& options) {
    std::uint32_t flags = 0;
    if (options.dotall) flags |= PCRE2_DOTALL;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    if (options.extended) flags |= PCRE2_EXTENDED;
    return flags;
}

std::string error_text(int code) {
    PCRE2_UCHAR buffer[256];
    // A negative length means an unknown error code or a buffer too small; otherwise it excludes
    // the terminating zero.
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length < 0 ? "unknown regular-expression error"
                      : std::string(reinterpret_cast<char*>(buffer), length);
}
}  // namespace

struct Regex::Compiled {
    std::unique_ptr<pcre2_code, CodeFree> code;
};

Regex::Regex(std::string_view pattern, RegexOptions options)
    : compiled_(std::make_unique<Compiled>()) {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    // The length is passed explicitly, so the pattern needs no terminating zero and may itself
    // contain zero bytes.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     compile_flags(options), &error_code, &error_offset, nullptr);
    if (code == nullptr) {
        throw ValueError(error_text(error_code) + " at position " + std::to_string(error_offset));
    }
    compiled_->code.reset(code);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::search(std::string_view subject) const {
    pcre2_code* code = compiled_->code.get();
    // Match data sized from the pattern holds one offset pair for the whole match and one for each
    // group.
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) throw std::bad_alloc();
    const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), 0, 0, data.get(), nullptr);
    if (result == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (result < 0) throw ValueError(error_text(result));

    std::uint32_t group_count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &group_count);
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    std::vector<std::string> groups;
    groups.reserve(group_count + 1);
    for (std::uint32_t i = 0; i <= group_count; ++i) {
        const PCRE2_SIZE start = offsets[2 * i];
        const PCRE2_SIZE end = offsets[2 * i + 1];
        // result is one more than the highest group that matched, so later groups and unset ones
        // inside become empty. For (a)|(b) matching "b", result is 3 and group 1 is empty.
        const bool took_part = static_cast<int>(i) < result && start != PCRE2_UNSET;
        groups.emplace_back(took_part ? std::string(subject.substr(start, end - start))
                                      : std::string());
    }
    return RegexMatch(std::move(groups));
}

}  // namespace vorn::runtime
