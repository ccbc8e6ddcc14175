// The archive check's member list reader over any bytes, compressed or plain: it either
// lists members or raises ValueError, and never reports a negative size.
#include <cstdlib>

#include "fuzz_input.hpp"
#include "vorn/migration_audit/component/decompress/archive_blob_inflater/tar_reader.hpp"
#include "vorn/runtime/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::fuzz::InputFile input(data, size);
    try {
        vorn::archive_blob_inflater::TarReader reader(input.path());
        while (const auto member = reader.next()) {
            if (member->size < 0) std::abort();
        }
    } catch (const vorn::runtime::ValueError&) {
    }
    return 0;
}
