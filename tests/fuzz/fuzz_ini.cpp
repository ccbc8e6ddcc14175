// The upgrade configuration file: parsed whole or refused with IniParseError.
#include "fuzz_input.hpp"
#include "vorn/common/actor/ini_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto ini = vorn::actor::IniFile::parse(vorn::fuzz::text_of(data, size));
        ini.has_section("download");
        ini.get("download", "timeout");
    } catch (const vorn::actor::IniParseError&) {
    }
    return 0;
}
