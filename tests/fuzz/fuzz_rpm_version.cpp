// Versions and requires as packages and repositories write them. The input holds two
// texts split at the first NUL; comparing a version with itself must say equal.
#include <cstdlib>

#include "fuzz_input.hpp"
#include "vorn/runtime/rpm_version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorn::runtime;
    const std::string_view text = vorn::fuzz::text_of(data, size);
    const std::size_t nul = text.find('\0');
    const std::string_view first = text.substr(0, nul);
    const std::string_view second = nul == std::string_view::npos ? first : text.substr(nul + 1);
    const VersionMap a = parse_version(first);
    const VersionMap b = parse_version(second);
    if (VersionMap::from_json(a.to_json()) != a) std::abort();
    for (const char* symbol : {">=", ">", "<=", "<", "="}) compare_version(a, symbol, b);
    if (!a.version.empty() && !compare_version(a, "=", a)) std::abort();
    parse_require(first);
    parse_rpm_info_version(text);
    package_name_part(first);
    return 0;
}
