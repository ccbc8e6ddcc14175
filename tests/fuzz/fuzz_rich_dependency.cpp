// Rich dependencies as a repository's primary database stores them.
#include "fuzz_input.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(vorn::fuzz::text_of(data, size));
    try {
        vorn::pkg_audit::RichDependency::is_rich(text);
        vorn::pkg_audit::RichDependency::parse(text);
    } catch (const std::exception&) {
        // A refusal (too deep, malformed) is an answer; a crash or a hang is not.
    }
    return 0;
}
