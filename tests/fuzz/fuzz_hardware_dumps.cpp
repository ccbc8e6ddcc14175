// The hardware collection's listings as the hardware check reads them: the input is cut
// into dmidecode, lscpu and lspci parts at the first two NUL bytes.
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "vorn/migration_audit/check/device_fit_audit.hpp"
#include "vorn/migration_audit/tool/fetch_machine_facts.hpp"
#include "vorn/runtime/errors.hpp"

namespace {

struct BaseInfo {
    std::string uuid = "fuzz";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest = vorn::fuzz::text_of(data, size);
    std::vector<std::vector<std::string>> parts;
    for (int i = 0; i < 3; ++i) {
        const std::size_t nul = i < 2 ? rest.find('\0') : std::string_view::npos;
        parts.push_back(vorn::fuzz::lines_of(rest.substr(0, nul)));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    vorn::dev_fit_record::HardwareConfigData listings;
    listings.set_listing("dmidecode", parts[0]);
    listings.set_listing("lscpu", parts[1]);
    listings.set_listing("lspci_nvvv", parts[2]);
    const vorn::device_fit_audit::DeviceFitAudit audit(listings, BaseInfo{});
    audit._get_bios_and_system_info();
    audit._get_cpu_info();
    try {
        vorn::fetch_machine_facts::filter_cards(
            vorn::fetch_machine_facts::get_pci_devices(parts[2]));
    } catch (const vorn::runtime::ValueError&) {
        // ids that do not parse, as documented
    }
    return 0;
}
