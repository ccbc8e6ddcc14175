/*
 * Tests the hardware-facts helpers. lspci-style listings are split into blocks at blank lines, and
 * PCI Express endpoint blocks are parsed into DeviceRecord JSON objects with vendor, device and
 * subsystem ids. Duplicate records are dropped, and filter_cards removes cards matching a vendor's
 * integrated devices. Compatibility lists are read from JSON files, and a server model is checked
 * against such a list. Recorded listings come from tests/data/hardware in the source tree.
 */
#include "vorn/migration_audit/tool/fetch_machine_facts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::fetch_machine_facts {
namespace {

using runtime::Json;
using Lines = std::vector<std::string>;

Lines listing(const std::string& name) {
    return runtime::splitlines(
        testkit::read_file(testkit::source_dir() / "tests/data/hardware" / name));
}

// Keys are set in dump order; empty subsystem ids stand for a block without a Subsystem line.
DeviceRecord device(const std::string& vendor, const std::string& dev, const std::string& sv = "",
                    const std::string& ss = "") {
    DeviceRecord record = DeviceRecord::object();
    record["vendorID"] = vendor;
    record["deviceID"] = dev;
    record["svID"] = sv;
    record["ssID"] = ss;
    return record;
}

// The header holds address, class and ids, and the capability line's Endpoint is what makes
// get_pci_devices count the block.
std::string endpoint_block(const std::string& ids, const std::string& subsystem = "") {
    std::string block = "01:00.0 0200: " + ids + "\n";
    if (!subsystem.empty()) block += "\tSubsystem: " + subsystem + "\n";
    return block + "\tCapabilities: [a0] Express (v2) Endpoint, MSI 00\n";
}

// The guest listing splits into six blocks, and none is an Express endpoint, so no device comes
// out.
TEST(PciDevices, RecordedGuestListingHasNoExpressEndpoint) {
    const Lines lines = listing("lspci-virtio-guest.txt");
    ASSERT_GT(lines.size(), 50u);
    EXPECT_EQ(_split_list(lines).size(), 6u);
    EXPECT_TRUE(get_pci_devices(lines).empty());
}

TEST(PciDevices, ServerListingYieldsOneRecordPerEndpointCardType) {
    // Root port and integrated endpoint are skipped, the two ports of one adapter give
    // one record, functions differing in subsystem ids give two, and the last block
    // counts though no blank line follows it.
    const std::vector<DeviceRecord> expected = {
        device("1000", "005d", "1028", "1f49"), device("8086", "1521", "8086", "0001"),
        device("15b3", "1015", "15b3", "0003"), device("15b3", "1015", "1590", "00d3"),
        device("19e5", "1711", "19e5", "1711"), device("8086", "10fb"),
    };
    const auto devices = get_pci_devices(listing("lspci-server-excerpt.txt"));
    EXPECT_EQ(devices, expected);
    ASSERT_FALSE(devices.empty());
    // The dump keeps insertion order, so the key order is part of what is checked.
    EXPECT_EQ(devices.front().dump(),
              R"({"vendorID":"1000","deviceID":"005d","svID":"1028","ssID":"1f49"})");
}

// A line counts as blank when it holds only spaces or tabs. Other lines are trimmed ("\tb" gives
// "b"), and runs of blank lines give no empty block.
TEST(PciDevices, BlankLinesOfAnyKindSeparateBlocks) {
    EXPECT_TRUE(_split_list({}).empty());
    EXPECT_TRUE(_split_list({"", "  ", "\t"}).empty());
    EXPECT_EQ(_split_list({"", "a", " \t ", "\tb", "c ", "", "", "d"}),
              (std::vector<Block>{{"a"}, {"b", "c"}, {"d"}}));
    EXPECT_TRUE(get_pci_devices({"", "   "}).empty());
}

// A block counts when Endpoint appears anywhere in it, but a Root Complex Integrated Endpoint does
// not count, and neither does a block without the word.
TEST(PciDevices, PortTypeDecidesWhichBlocksCount) {
    const struct {
        std::string block;
        std::size_t records;
    } cases[] = {
        {"00:05.0 0880: 8086:6f28\n\tCapabilities: [40] Express (v2) Root Complex Integrated "
         "Endpoint, MSI 00",
         0},
        {"00:1f.0 0601: 8086:a1c1\n\tControl: I/O+", 0},
        {"Endpoint 0200: 8086:1521", 1},  // wherever in the block the word stands
        {"01:00.0 0200: 8086:1521\n\tCapabilities: [a0] Express (v1) Legacy Endpoint, MSI 00", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_pci_devices(runtime::splitlines(c.block)).size(), c.records) << c.block;
    }
}

TEST(PciDevices, SubsystemIdsAreEmptyWithoutSubsystemLine) {
    const auto devices = get_pci_devices(runtime::splitlines(endpoint_block("8086:10fb")));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0], device("8086", "10fb"));
}

// Endpoint blocks with fewer than three header fields, ids that do not split into two at ":" or a
// subsystem without ":" raise ValueError. Non-endpoint blocks are never parsed, so junk there is
// ignored.
TEST(PciDevices, MalformedEndpointBlocksAreErrorsOthersDoNoHarm) {
    for (const std::string& block : {
             std::string("01:00.0 8086:1521\n\tExpress (v2) Endpoint"),  // fewer than three fields
             std::string("01:00.0 0200: 80861521\n\tExpress (v2) Endpoint"),    // ids without ":"
             std::string("01:00.0 0200: 8086:15:21\n\tExpress (v2) Endpoint"),  // three parts
             endpoint_block("8086:1521", "80860001"),  // subsystem without ":"
         }) {
        EXPECT_THROW(get_pci_devices(runtime::splitlines(block)), runtime::ValueError) << block;
    }
    EXPECT_TRUE(get_pci_devices({"garbage", "", "00:00.0 junk"}).empty());
}

TEST(PciDevices, DuplicateRemovalKeepsFirstOfEachIdSet) {
    const std::vector<DeviceRecord> devices = {device("a", "b", "c", "d"), device("a", "b"),
                                               device("a", "b", "c", "d"),
                                               device("a", "b", "c", "e")};
    // Records equal on all four ids are duplicates; the first is kept, order is preserved, and a
    // record with empty subsystem ids stays distinct.
    EXPECT_EQ(_filter_devices(devices),
              (std::vector<DeviceRecord>{devices[0], devices[1], devices[3]}));
}

// A card is left out when it matches on all four ids, even with an extra key such as level. It is
// also left out when it matches on vendor and device for an entry without subsystem ids, but only
// if the card has empty subsystem ids too. The input vector is untouched, and a card without ssID
// raises KeyError.
TEST(FilterCards, LeavesOutTheVendorsIntegratedDevicesOnly) {
    auto matched = device("19e5", "1711", "19e5", "1711");
    matched["level"] = 3;
    const std::vector<DeviceRecord> cards = {
        device("8086", "1521", "8086", "0001"),
        matched,                                 // four-id entry
        device("19e5", "1710"),                  // two-id entry, no subsystem ids
        device("19e5", "1710", "19e5", "0001"),  // two-id entry does not reach other subsystems
    };
    const auto kept = filter_cards(cards);
    EXPECT_EQ(kept, (std::vector<DeviceRecord>{cards[0], cards[3]}));
    EXPECT_EQ(cards.size(), 4u);

    DeviceRecord incomplete = device("8086", "1521");
    incomplete.erase("ssID");
    EXPECT_THROW(filter_cards({incomplete}), runtime::KeyError);
}

// The parsed document is returned as it stands, unknown keys included. A missing file raises
// FileNotFoundError, and broken JSON raises BaseCustomException led by the path and the parser's
// position.
TEST(CompatLists, ReadsTheDocumentUnchangedAndReportsBadFiles) {
    testkit::TempDir dir;
    testkit::write_file(dir / "empty.json", "[]");
    testkit::write_file(dir / "cards.json",
                        R"([{"vendorID": "8086", "os": "Norvane 22.03 LTS", "extra": 1}])");
    testkit::write_file(dir / "broken.json", "[{");
    EXPECT_EQ(get_compat_cards((dir / "empty.json").string()), Json::array());
    EXPECT_EQ(get_compat_cards((dir / "cards.json").string())[0]["extra"], 1);
    EXPECT_THROW(get_compat_cards((dir / "missing.json").string()), runtime::FileNotFoundError);
    try {
        get_compat_cards((dir / "broken.json").string());
        ADD_FAILURE() << "broken JSON was accepted";
    } catch (const BaseCustomException& e) {
        // The file, then the parser's account without its internal tag.
        EXPECT_THAT(e.what(),
                    testing::StartsWith((dir / "broken.json").string() +
                                        " is not valid JSON: parse error at line 1, column 3"));
        EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("json.exception")));
    }
}

// Listed models are trimmed before the case-sensitive comparison but the product is not, so the
// padded entry matches its trimmed name and not a product with a leading space. Entries without
// hardwareModel are skipped.
TEST(CompatLists, ServerModelMustBeListedExactly) {
    const Json servers = Json::parse(R"([{"hardwareModel": "  PowerEdge R230 "}, {"other": "x"},
                                         {"hardwareModel": "ProLiant MicroServer Gen10"}])");
    const struct {
        std::string product;
        bool listed;
    } cases[] = {
        {"PowerEdge R230", true},
        {"ProLiant MicroServer Gen10", true},
        {"poweredge r230", false},
        {" PowerEdge R230", false},
        {"", false},
        {"A1SRM-2558F", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_server_compatible(c.product, servers), c.listed) << c.product;
    // An empty product gives false without looking at the list. Otherwise a non-list, a non-string
    // model or a non-object entry raises TypeError.
    EXPECT_FALSE(is_server_compatible("", Json("not a list")));
    EXPECT_THROW(is_server_compatible("KVM", Json("not a list")), runtime::TypeError);
    EXPECT_THROW(is_server_compatible("KVM", Json::parse(R"([{"hardwareModel": 7}])")),
                 runtime::TypeError);
    EXPECT_THROW(is_server_compatible("KVM", Json::parse(R"([["KVM"]])")), runtime::TypeError);
}

}  // namespace
}  // namespace vorn::fetch_machine_facts
