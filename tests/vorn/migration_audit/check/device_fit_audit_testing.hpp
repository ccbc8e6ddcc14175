/*
 * Builds the inputs of DeviceFitAudit for the hardware tests. Recorded files are split into lines,
 * placed under the four listing names of a HardwareConfigData, and handed to the audit with a
 * fixed UUID. install_lists and set_destination change state outside the test, namely files under
 * the configuration path and a process-wide field, so these changes persist after the test that
 * makes them.
 */
#pragma once
// Shared set-up of the hardware check tests: collected data from the recorded outputs,
// compatibility lists in the configuration directory, and the run's destination.
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/device_fit_audit.hpp"
#include "vorn/migration_audit/component/shared_trait.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::device_fit_audit::hwtest {

// The uuid is the only base information that audit_of gives the audit.
struct BaseInfo {
    std::string uuid;
};

// Every audit built by audit_of shares this one run identifier.
inline const std::string kUuid = "6f1c2a3e-93b0-11ee-8c90-0242ac120002";

inline dev_fit_record::Lines lines_of(const std::filesystem::path& path) {
    return runtime::splitlines(testkit::read_file(path));
}

// A recorded listing of one of the machines in tests/fixtures/hardware.
inline dev_fit_record::Lines probe(const std::string& machine, const std::string& file) {
    return lines_of(testkit::fixtures_dir() / "hardware" / machine / file);
}

// Reads from the source tree's tests/data, not from the fixtures directory that probe uses.
inline dev_fit_record::Lines pci_listing(const std::string& name) {
    return lines_of(testkit::source_dir() / "tests/data/hardware" / name);
}

// All four listing keys are always set, with lspci_nvvv empty by default, so the audit never meets
// a missing key here. The missing-key case needs HardwareConfigData::load instead.
inline HardwareConfigData hardware(dev_fit_record::Lines dmidecode,
                                   dev_fit_record::Lines machine_type, dev_fit_record::Lines lscpu,
                                   dev_fit_record::Lines lspci_nvvv = {}) {
    HardwareConfigData data;
    data.set_listing("dmidecode", std::move(dmidecode));
    data.set_listing("machine_type", std::move(machine_type));
    data.set_listing("lscpu", std::move(lscpu));
    data.set_listing("lspci_nvvv", std::move(lspci_nvvv));
    return data;
}

inline DeviceFitAudit audit_of(HardwareConfigData data) {
    return DeviceFitAudit(std::move(data), BaseInfo{kUuid});
}

// The real configuration path, not a temporary directory.
inline std::filesystem::path compat_dir() {
    return std::filesystem::path(configs::CONFIG_PATH) / "compatibility";
}

inline void install_lists(const std::string& cards, const std::string& servers) {
    testkit::write_file(compat_dir() / "compat_card_en.json", cards);
    testkit::write_file(compat_dir() / "compat_server_en.json", servers);
}

// The field is process-wide and stays set for every later test.
inline void set_destination(const std::string& name) {
    shared_trait::shared_trait.target_os_name = name;
}

}  // namespace vorn::device_fit_audit::hwtest
