/*
 * Checks the hardware summary step of DeviceFitAudit against recorded probe listings and
 * hand-written text. Each test builds a HardwareConfigData with the hwtest helpers, wraps it with
 * audit_of and calls one underscore method directly, so the parsing of the dmidecode, lscpu and
 * machine_type listings is pinned down piece by piece. The checks cover the summary string, the
 * system, BIOS and CPU blocks stored in device_fit_record, the virtual-machine flag and the logged
 * lines. The last test shows that a listing absent from loaded data makes _hardware_summary throw
 * before any summary is stored.
 */
#include <gtest/gtest.h>

#include "device_fit_audit_testing.hpp"

namespace vorn::device_fit_audit {
namespace {

using namespace hwtest;

// For each recorded physical server, the summary string is the product name. The blocks are
// compared as dumped text, so each must hold exactly these two keys and nothing more.
TEST(HardwareSummary, RecordedServersYieldSystemBiosAndCpu) {
    const struct {
        std::string machine, vendor, version, manufacturer, product, model;
    } cases[] = {
        {"dell-poweredge-r230", "Dell Inc.", "2.8.1", "Dell Inc.", "PowerEdge R230",
         "Intel(R) Xeon(R) CPU E3-1220 v5 @ 3.00GHz"},
        {"hpe-proliant-microserver-gen10", "American Megatrends Inc.", "5.12", "HPE",
         "ProLiant MicroServer Gen10", "AMD Opteron(tm) X3216 APU"},
        {"supermicro-a1srm-2558f", "American Megatrends Inc.", "1.2a", "Supermicro", "A1SRM-2558F",
         "Intel(R) Atom(TM) CPU  C2558  @ 2.40GHz"},
    };
    // Every case passes {"none"} as machine_type, which is why is_virtual_machine is expected to
    // be false below.
    for (const auto& c : cases) {
        auto audit = audit_of(
            hardware(probe(c.machine, "dmidecode.txt"), {"none"}, probe(c.machine, "lscpu.txt")));
        EXPECT_EQ(audit._hardware_summary(), c.product) << c.machine;
        const auto json = audit.device_fit_record.to_json()["summary"];
        EXPECT_EQ(
            json["system_info"].dump(),
            runtime::Json({{"manufacturer", c.manufacturer}, {"product_name", c.product}}).dump());
        EXPECT_EQ(json["bios_info"].dump(),
                  runtime::Json({{"vendor", c.vendor}, {"version", c.version}}).dump());
        EXPECT_EQ(json["cpu_info"].dump(),
                  runtime::Json({{"architecture", "x86_64"}, {"model_name", c.model}}).dump());
        EXPECT_EQ(json["is_virtual_machine"], false);
        // The stamp depends on the clock, so only its shape is checked: 14 characters, digits
        // only.
        const std::string stamp = json["generate_time"];
        EXPECT_EQ(stamp.size(), 14u);
        EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos);
    }
}

// With an empty lscpu listing, the summary still comes from dmidecode, while the CPU fields fall
// back to empty strings and a warning is logged.
TEST(HardwareSummary, RecordedVirtualMachineWithoutLscpuWarns) {
    testkit::LogCapture log;
    auto audit = audit_of(hardware(probe("redhat-kvm-vm", "dmidecode.txt"), {"kvm"}, {}));
    EXPECT_EQ(audit._hardware_summary(), "KVM");
    const auto& summary = *audit.device_fit_record.summary;
    EXPECT_EQ(summary.bios_info["vendor"], "SeaBIOS");
    EXPECT_EQ(summary.bios_info["version"], "1.16.3-2.el9");
    EXPECT_EQ(summary.system_info["manufacturer"], "Red Hat");
    // The keys stay present with empty values rather than being dropped.
    EXPECT_EQ(summary.cpu_info.dump(), R"({"architecture":"","model_name":""})");
    EXPECT_TRUE(summary.is_virtual_machine);
    // Exactly one warning names both missing keys, comma-separated, in this order.
    EXPECT_EQ(log.at(logger::Level::WARNING),
              std::vector<std::string>{"Can not detect cpu info: Architecture, Model name"});
    EXPECT_EQ(log.at(logger::Level::INFO), std::vector<std::string>{"hardware summary ..."});
}

// dmidecode parsing is positional. A BIOS block with vendor then version must come before an
// unindented System Information header, with manufacturer and product name as its first entries.
// Values are trimmed, as "AMI " and "R1 " show. An entry between vendor and version is swallowed
// into the vendor. Any other layout yields all four fields empty rather than a partial result,
// since an expected {} means every field is an empty string.
TEST(HardwareSummary, DmiBlocksMustStandAsTheListingPrintsThem) {
    const std::string bios =
        "BIOS Information\n\tVendor: AMI \n\tVersion: 1.0\n\tRelease Date: 01/01/2020\n";
    const std::string system =
        "System Information\n\tManufacturer: ACME\n\tProduct Name: R1 \n\tVersion: 1\n";
    const struct {
        std::string name, text;
        BiosAndSystem expected;
    } cases[] = {
        {"plain",
         "Handle 0x0000\n" + bios + "\nHandle 0x0001\n" + system,
         {"AMI", "1.0", "ACME", "R1"}},
        {"entry between vendor and version",
         "BIOS Information\n\tVendor: AMI\n\tRelease Date: x\n\tVersion: 1.0\n\n" + system,
         {"AMI\n\tRelease Date: x", "1.0", "ACME", "R1"}},
        {"entry before manufacturer",
         bios + "System Information\n\tUUID: x\n\tManufacturer: ACME\n\tProduct Name: R1\n",
         {}},
        {"no system block", bios, {}},
        {"system before bios", system + "\n" + bios, {}},
        {"indented header",
         bios + "  System Information\n\tManufacturer: ACME\n\tProduct Name: R1\n",
         {}},
        {"product name ends the text",
         bios + "System Information\n\tManufacturer: ACME\n\tProduct Name: R1",
         {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        // The text is split on "\n", so text that ends in a newline leaves an empty last line. The
        // "product name ends the text" case shows that this following line is required.
        const auto audit = audit_of(hardware(runtime::split(c.text, "\n"), {"none"}, {}));
        const auto found = audit._get_bios_and_system_info();
        EXPECT_EQ(found.bios_vendor, c.expected.bios_vendor) << c.name;
        EXPECT_EQ(found.bios_version, c.expected.bios_version) << c.name;
        EXPECT_EQ(found.manufacturer, c.expected.manufacturer) << c.name;
        EXPECT_EQ(found.product_name, c.expected.product_name) << c.name;
    }
}

// lscpu values are found only when Architecture comes before Model name. Values are trimmed of
// surrounding spaces. A reversed order or a missing key gives an empty pair and one warning.
TEST(HardwareSummary, CpuEntriesInOrderUpToTheLastLine) {
    const struct {
        dev_fit_record::Lines lscpu;
        std::pair<std::string, std::string> expected;
        bool warns;
    } cases[] = {
        {{"Architecture:  aarch64", "CPU(s): 96", "Model name:   Kunpeng-920 "},
         {"aarch64", "Kunpeng-920"},
         false},
        {{"Model name: X", "Architecture: x86_64"}, {}, true},
        {{"Architecture: x86_64", "CPU(s): 4"}, {}, true},
    };
    for (const auto& c : cases) {
        testkit::LogCapture log;
        const auto audit = audit_of(hardware({}, {"none"}, c.lscpu));
        // The cases have no names, so the first lscpu line labels a failure. No case has an empty
        // list, so front() is valid.
        EXPECT_EQ(audit._get_cpu_info(), c.expected) << c.lscpu.front();
        EXPECT_EQ(log.at(logger::Level::WARNING).size(), c.warns ? 1u : 0u) << c.lscpu.front();
    }
}

// Only the first line of machine_type counts, and it must read "none" with any letter case but no
// extra spaces. An empty list counts as physical, and later lines are ignored.
TEST(HardwareSummary, VirtualMachineFromFirstLineOfDetection) {
    const struct {
        dev_fit_record::Lines machine_type;
        bool virtual_machine;
    } cases[] = {
        {{}, false},  // unknown is not virtual
        {{"none"}, false}, {{"None"}, false},          {{"none", "kvm"}, false},
        {{"kvm"}, true},   {{"vmware", "none"}, true}, {{" none"}, true},
    };
    for (const auto& c : cases) {
        const auto audit = audit_of(hardware({}, c.machine_type, {}));
        EXPECT_EQ(audit._is_virtual_machine(), c.virtual_machine)
            << runtime::list_repr(c.machine_type);
    }
}

// The loaded file holds only empty dmidecode and machine_type lists. Asking for a listing it lacks
// throws KeyError out of _hardware_summary, and the summary stays unset, so nothing partial is
// recorded.
TEST(HardwareSummary, MissingListingEndsTheStep) {
    testkit::TempDir dir;
    testkit::write_file(dir / "hardware_collect_result.json",
                        R"({"dmidecode": [], "machine_type": []})");
    auto audit =
        audit_of(HardwareConfigData::load((dir / "hardware_collect_result.json").string()));
    EXPECT_THROW(audit._hardware_summary(), runtime::KeyError);
    EXPECT_FALSE(audit.device_fit_record.summary);
}

}  // namespace
}  // namespace vorn::device_fit_audit
