// JSON text from another machine: the reader, the writer on what it read, and the
// record files that an offline collection carries. The first byte picks the record kind.
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz_input.hpp"
#include "vorn/migration_audit/datastruct/dev_fit_record.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/json_text.hpp"

namespace {

void read_record(std::uint8_t kind, const std::string& path) {
    switch (kind % 3) {
        case 0:
            vorn::pkg_harvest_record::PkgHarvestRecord::load(path);
            break;
        case 1:
            vorn::harvest_kind_record::HarvestKindRecord::load(path);
            break;
        default:
            vorn::dev_fit_record::HardwareConfigData::load(path);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(vorn::fuzz::text_of(data + 1, size - 1));
    try {
        const vorn::runtime::Json value = vorn::runtime::loads(text);
        // What the writer writes reads back as the same value.
        if (vorn::runtime::loads(vorn::runtime::dumps(value)) != value) std::abort();
        const vorn::runtime::DumpOptions sorted{.indent = 4, .sort_keys = true};
        const std::string sorted_text = vorn::runtime::dumps(value, sorted);
        if (vorn::runtime::dumps(vorn::runtime::loads(sorted_text), sorted) != sorted_text)
            std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const vorn::runtime::ValueError&) {
    }
    const vorn::fuzz::InputFile input(data + 1, size - 1);
    try {
        read_record(data[0], input.path());
    } catch (const nlohmann::json::exception&) {
    } catch (const std::runtime_error&) {
        // The refusals of a bad record: the platform's value, type and key errors and
        // the system's own error.
    }
    return 0;
}
