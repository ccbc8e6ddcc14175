#pragma once
// The hardware compatibility check: summarises the server (system, BIOS, CPU, virtual or
// not), tells whether its model is on the server list, matches its PCI cards against the
// card list of the destination distribution and writes hw_compat-<uuid>.json into the
// run's result directory.
#include <string>
#include <utility>
#include <vector>

#include "vorn/migration_audit/datastruct/dev_fit_record.hpp"
#include "vorn/migration_audit/datastruct/device_fit_record.hpp"
#include "vorn/migration_audit/tool/fetch_machine_facts.hpp"
#include "vorn/runtime/json_text.hpp"

namespace vorn::device_fit_audit {

using dev_fit_record::HardwareConfigData;
using device_fit_record::BiosAndSystem;
using device_fit_record::DevFitRecord;
using fetch_machine_facts::DeviceRecord;

class DeviceFitAudit {
  public:
    static constexpr int LEVEL_THREE = 3;  // no compare finds the card on the list
    static constexpr int LEVEL_TWO = 2;    // found by vendor and device
    static constexpr int LEVEL_ONE = 1;    // found by vendor, device and subsystem vendor
    static constexpr int LEVEL_ZERO = 0;   // found by all four ids
    static inline const std::string COMPATIBLE = "是";
    static inline const std::string CHECK_NEEDED = "待确认";

    // src_base_info is the collection's base information; only its run identifier
    // (`uuid`, a field or an accessor) is read. Touches no file. The identifier names
    // the result directory, so one that is not a single path component raises
    // BaseCustomException.
    template <typename BaseInfo>
    DeviceFitAudit(HardwareConfigData src_collect_results, const BaseInfo& src_base_info)
        : DeviceFitAudit(std::move(src_collect_results), run_identifier(src_base_info)) {}

    // Summary, counts, card table, then the result file. Catches nothing: on an error
    // no result file is written.
    void run();
    void _write_result();

    // Summary of the machine; returns the DMI product name ("" when there is none).
    std::string _hardware_summary();
    BiosAndSystem _get_bios_and_system_info() const;
    // (architecture, model name)
    std::pair<std::string, std::string> _get_cpu_info() const;
    bool _is_virtual_machine() const;

    // Matches the cards, decides the server's verdict, installs the counts and returns
    // the cards the table shows.
    std::vector<DeviceRecord> _hardware_count_info(const std::string& product_name);
    std::vector<DeviceRecord>& _update_pci_info(std::vector<DeviceRecord>& pci_info,
                                                const runtime::Json& compat_cards) const;
    bool _compare_pci_info_quadruple(DeviceRecord& pci, const runtime::Json& compat_cards) const;
    bool _compare_pci_info_triplet(DeviceRecord& pci, const runtime::Json& compat_cards) const;
    bool _compare_pci_info_two_tuple(DeviceRecord& pci, const runtime::Json& compat_cards) const;
    // One table row per card and the per-level counters; needs the counts installed.
    void _hardware_compat_table(const std::vector<DeviceRecord>& new_pci);

    HardwareConfigData src_collect_results;
    std::string src_base_uuid;
    DevFitRecord device_fit_record;
    std::string output_path;  // OUTPUT_DIR/migration-audit/<uuid>

  private:
    DeviceFitAudit(HardwareConfigData src_collect_results, std::string uuid);

    template <typename BaseInfo>
    static std::string run_identifier(const BaseInfo& base_info) {
        if constexpr (requires { base_info.uuid(); }) {
            return std::string(base_info.uuid());
        } else {
            return std::string(base_info.uuid);
        }
    }

    bool _compare_pci_info(DeviceRecord& pci, const runtime::Json& compat_cards,
                           const std::vector<std::string>& id_keys, int level) const;
};

// The share of compatible cards as a whole percentage, "100%" when there is none.
std::string proportion_text(std::size_t compatible, std::size_t all);

}  // namespace vorn::device_fit_audit
