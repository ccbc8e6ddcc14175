// The machine summary of the hardware check: system and BIOS identity from the DMI
// listing, the CPU from lscpu, and whether the server is virtual.
#include <ctime>

#include "vorn/migration_audit/check/device_fit_audit.hpp"
#include "vorn/migration_audit/tool/logs.hpp"
#include "vorn/runtime/regex.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::device_fit_audit {

using logs::LOG;

namespace {

// The BIOS Information block's first two entries, then the first System Information
// block after it with its first two entries; both headers must start a line.
constexpr const char* kBiosAndSystemPattern = R"(
            ^BIOS\sInformation\s+
            Vendor:(.*?)\n\s+
            Version:(.*?)\n
            .*?
            ^System\sInformation\s+
            Manufacturer:(.*?)\n\s+
            Product\sName:(.*?)\n
        )";

const std::vector<std::string>& cpu_keys_names() {
    static const std::vector<std::string> keys = {"Architecture", "Model name"};
    return keys;
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

}  // namespace

std::string DeviceFitAudit::_hardware_summary() {
    LOG.info("hardware summary ...");
    const std::string generate_time = local_time_stamp();
    const BiosAndSystem bios_and_system_info = _get_bios_and_system_info();
    const auto [architecture, model_name] = _get_cpu_info();

    device_fit_record::Summary summary;
    summary.system_info["manufacturer"] = bios_and_system_info.manufacturer;
    summary.system_info["product_name"] = bios_and_system_info.product_name;
    summary.bios_info["vendor"] = bios_and_system_info.bios_vendor;
    summary.bios_info["version"] = bios_and_system_info.bios_version;
    summary.cpu_info["architecture"] = architecture;
    summary.cpu_info["model_name"] = model_name;
    summary.is_virtual_machine = _is_virtual_machine();
    summary.generate_time = generate_time;
    device_fit_record.summary = std::move(summary);
    return bios_and_system_info.product_name;
}

BiosAndSystem DeviceFitAudit::_get_bios_and_system_info() const {
    static const runtime::Regex pattern(kBiosAndSystemPattern,
                                        {.dotall = true, .multiline = true, .extended = true});
    const std::string text = runtime::join(src_collect_results.dmidecode(), "\n");
    const auto match = pattern.search(text);
    if (!match) return {};
    return {runtime::strip(match->group(1)), runtime::strip(match->group(2)),
            runtime::strip(match->group(3)), runtime::strip(match->group(4))};
}

std::pair<std::string, std::string> DeviceFitAudit::_get_cpu_info() const {
    const auto& keys = cpu_keys_names();
    static const runtime::Regex pattern(keys[0] + ":(.*?)\\n.*?" + keys[1] + ":(.*?)\\n",
                                        {.dotall = true});
    const std::string text = runtime::join(src_collect_results.lscpu(), "\n") + "\n";
    const auto match = pattern.search(text);
    if (!match) {
        LOG.warning("Can not detect cpu info: " + runtime::join(keys, ", "));
        return {};
    }
    return {runtime::strip(match->group(1)), runtime::strip(match->group(2))};
}

bool DeviceFitAudit::_is_virtual_machine() const {
    const auto machine_type = src_collect_results.machine_type();
    // No virtualisation report means the state is unknown; calling that a virtual
    // machine would declare every server compatible whatever its cards.
    if (machine_type.empty()) return false;
    const std::string system_detect_virt = runtime::to_lower(machine_type.front());
    return system_detect_virt != "none";
}

}  // namespace vorn::device_fit_audit
