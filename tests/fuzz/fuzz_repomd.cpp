// A repository index as the metadata fetch reads it.
#include "fuzz_input.hpp"
#include "vorn/migration_audit/datastruct/target_record_access/repomd_reader.hpp"
#include "vorn/runtime/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::fuzz::InputFile input(data, size);
    std::size_t attributes = 0;
    // Only ValueError is taken as a refusal; any other exception escapes, and libFuzzer reports
    // the input as a crash.
    try {
        vorn::target_record_access::read_xml_elements(
            input.path(), [&](const vorn::target_record_access::XmlElement& element) {
                // The count only uses each element the reader hands over; its total is never
                // checked.
                attributes += element.attributes.size();
            });
    } catch (const vorn::runtime::ValueError&) {
    }
    return 0;
}
