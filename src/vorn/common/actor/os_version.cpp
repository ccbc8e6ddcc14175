/*
 * Orders two distribution version texts by their release tokens, using a natural order in which
 * runs of digits compare by numeric value and other runs compare byte by byte. compare_os_version
 * picks each token with release_token and hands both to compare_tokens. compare_tokens walks the
 * two tokens run by run through leading_run. The sign it returns is mapped to one of the
 * comparison constants and the outcome is logged.
 */
#include "vorn/common/actor/os_version.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "vorn/logger/logger.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {

namespace {

// This is the first "_"-separated part that starts with a capital V, e.g. "V10" from
// "Server_V10_SP1"; it is "" when there is none.
std::string release_token(const std::string& version) {
    for (const auto& part : runtime::split(version, "_"))
        if (part.starts_with('V')) return part;
    return "";
}

// The leading run of digits, or of non-digits, of a non-empty text.
std::string_view leading_run(std::string_view text) {
    // front() needs non-empty text, and compare_tokens calls this only while both texts are
    // non-empty.
    const bool digits = runtime::is_digit(text.front());
    std::size_t end = 0;
    while (end < text.size() && runtime::is_digit(text[end]) == digits) ++end;
    return text.substr(0, end);
}

int sign_of(int comparison) {
    // Reduces any comparison result to -1, 0 or 1.
    return (comparison > 0) - (comparison < 0);
}

// Digits compare by their value, whatever their count, so that V2 comes before V10.
int compare_numbers(std::string_view a, std::string_view b) {
    // All leading zeros are dropped (an all-zero run becomes empty), so "007" equals "7". After
    // that the longer run is the larger number, with no integer conversion that could overflow.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign_of(a.compare(b));
}

// Runs of digits compare as numbers, other runs as text; a token that is the beginning
// of the other comes first.
int compare_tokens(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        const auto run_a = leading_run(a);
        const auto run_b = leading_run(b);
        // A digit run facing a non-digit run is compared as bytes.
        const bool numbers = runtime::is_digit(run_a.front()) && runtime::is_digit(run_b.front());
        const int order = numbers ? compare_numbers(run_a, run_b) : sign_of(run_a.compare(run_b));
        if (order != 0) return order;
        a.remove_prefix(run_a.size());
        b.remove_prefix(run_b.size());
    }
    // One token has run out, so it is a prefix of the other and the shorter one comes first. For
    // example, "V10" against "V10SP" matches on "V" and "10", then a is empty, giving -1.
    return sign_of(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

}  // namespace

int compare_os_version(const std::string& os_ver1, const std::string& os_ver2) {
    // An empty text is refused before token extraction.
    if (os_ver1.empty() || os_ver2.empty()) {
        logger::log().error("OS version error");
        return COMPARE_VERSION_FAILED;
    }
    const std::string ver1 = release_token(os_ver1);
    const std::string ver2 = release_token(os_ver2);
    if (ver1.empty() || ver2.empty()) {
        logger::log().error("can't prase OS version from %s, %s", os_ver1, os_ver2);
        return COMPARE_VERSION_FAILED;
    }
    const int order = compare_tokens(ver1, ver2);
    if (order > 0) {
        logger::log().info("current OS version %s newer than %s", os_ver1, os_ver2);
        return COMPARE_FST_NEWER_THAN_SND;
    }
    if (order == 0) {
        logger::log().info("current OS version %s equal %s", os_ver1, os_ver2);
        return COMPARE_FST_EUQAL_SND;
    }
    logger::log().info("current OS version %s older than %s", os_ver1, os_ver2);
    return COMPARE_FST_ODLER_THAN_SND;
}

}  // namespace vorn::actor
