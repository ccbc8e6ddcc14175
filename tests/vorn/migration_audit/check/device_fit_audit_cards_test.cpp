#include <gtest/gtest.h>

#include "device_fit_audit_testing.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::device_fit_audit {
namespace {

using namespace hwtest;
using runtime::Json;

DeviceRecord card(const std::string& vendor, const std::string& dev, const std::string& sv,
                  const std::string& ss) {
    return Json{{"vendorID", vendor}, {"deviceID", dev}, {"svID", sv}, {"ssID", ss}};
}

DeviceRecord with(DeviceRecord record, const Json& added) {
    record.update(added);
    return record;
}

Json entry(const std::string& os, const std::string& chip, const std::string& vendor,
           const std::string& dev, const std::string& sv, const std::string& ss) {
    return Json{{"vendorID", vendor}, {"deviceID", dev}, {"svID", sv},
                {"ssID", ss},         {"os", os},        {"chipModel", chip}};
}

TEST(CardMatching, DistributionNamesCompareWithoutHyphensAndBlanks) {
    const struct {
        std::string destination, entry_os;
        bool matches;
    } cases[] = {
        {"Norvane22.03-LTS", "Norvane22.03 LTS", true},
        {"Norvane22.03-LTS", "Norvane22.03LTS", true},
        {"Norvane22.03-LTS", "Norvane22.03-LTS", false},
        {"Norvane22.03-LTS", "norvane22.03 LTS", false},
        {"Norvane22.03-LTS", "Norvane20.03 LTS SP1", false},
        {"", "", true},
        {"", "   ", true},
        {"", "Norvane22.03 LTS", false},
        {"Norvane 22.03", "Norvane 22.03", false},
    };
    const auto audit = audit_of(hardware({}, {"none"}, {}));
    for (const auto& c : cases) {
        set_destination(c.destination);
        DeviceRecord pci = card("8086", "1521", "8086", "0001");
        const Json list = Json::array({entry(c.entry_os, "I350", "8086", "1521", "8086", "0001")});
        EXPECT_EQ(audit._compare_pci_info_quadruple(pci, list), c.matches)
            << c.destination << " / " << c.entry_os;
        EXPECT_EQ(pci.contains("level"), c.matches);
    }
}

TEST(CardMatching, MostPreciseLevelWinsThenEarliestEntry) {
    set_destination("Norvane22.03-LTS");
    const std::string os = "Norvane22.03 LTS";
    const Json list = Json::array({
        entry(os, "two-id", "8086", "1521", "ffff", "ffff"),
        entry(os, "three-id", "8086", "1521", "8086", "ffff"),
        entry(os, "four-id first", "8086", "1521", "8086", "0001"),
        entry(os, "four-id second", "8086", "1521", "8086", "0001"),
        entry("Norvane20.03 LTS SP1", "other release", "15b3", "1015", "15b3", "0003"),
    });
    std::vector<DeviceRecord> pci = {
        card("8086", "1521", "8086", "0001"), card("8086", "1521", "8086", "0002"),
        card("8086", "1521", "1028", "0002"), card("15b3", "1015", "15b3", "0003")};
    auto audit = audit_of(hardware({}, {"none"}, {}));
    EXPECT_EQ(&audit._update_pci_info(pci, list), &pci);
    EXPECT_EQ(pci[0].dump(),
              with(card("8086", "1521", "8086", "0001"),
                   Json{{"chipModel", "four-id first"}, {"isCompatibility", "是"}, {"level", 0}})
                  .dump());
    EXPECT_EQ(pci[1]["chipModel"], "three-id");
    EXPECT_EQ(pci[1]["level"], 1);
    EXPECT_EQ(pci[2]["chipModel"], "two-id");
    EXPECT_EQ(pci[2]["level"], 2);
    EXPECT_EQ(pci[3].dump(), with(card("15b3", "1015", "15b3", "0003"),
                                  Json{{"isCompatibility", "待确认"}, {"level", 3}})
                                 .dump());
}

TEST(CardMatching, EveryEntryExaminedMustCarryEveryKeyOfThePass) {
    set_destination("Norvane22.03-LTS");
    const auto audit = audit_of(hardware({}, {"none"}, {}));
    Json no_ss = entry("Norvane22.03 LTS", "x", "ffff", "ffff", "ffff", "ffff");
    no_ss.erase("ssID");
    DeviceRecord pci = card("8086", "1521", "8086", "0001");
    EXPECT_THROW(audit._compare_pci_info_quadruple(pci, Json::array({no_ss})), runtime::KeyError);
    EXPECT_FALSE(audit._compare_pci_info_triplet(pci, Json::array({no_ss})));

    Json numeric_os = entry("", "x", "ffff", "ffff", "ffff", "ffff");
    numeric_os["os"] = 22;
    EXPECT_THROW(audit._compare_pci_info_two_tuple(pci, Json::array({numeric_os})),
                 runtime::TypeError);
}

TEST(CardMatching, ProportionIsAWholePercentRoundedToEven) {
    const struct {
        std::size_t compatible, all;
        std::string text;
    } cases[] = {
        {0, 0, "100%"}, {2, 3, "67%"}, {1, 8, "12%"}, {3, 8, "38%"},  {199, 200, "100%"},
        {1, 200, "0%"}, {0, 4, "0%"},  {1, 2, "50%"}, {4, 4, "100%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proportion_text(c.compatible, c.all), c.text) << c.compatible << "/" << c.all;
}

TEST(CardMatching, TableRowsFollowTheRecordsAndCountLevels) {
    auto audit = audit_of(hardware({}, {"none"}, {}));
    audit.device_fit_record.count_info = device_fit_record::CountInfo{};
    std::vector<DeviceRecord> pci = {card("a", "b", "", ""), card("c", "d", "e", "f"),
                                     card("g", "h", "", "")};
    pci[0].update(Json{{"chipModel", "X"}, {"isCompatibility", "是"}, {"level", 2}});
    pci[1].update(Json{{"isCompatibility", "待确认"}, {"level", 3}});
    pci[2]["level"] = 7;  // a level no counter holds
    audit._hardware_compat_table(pci);
    const auto json = audit.device_fit_record.to_json();
    EXPECT_EQ(
        json["table"][0].dump(),
        R"({"vendor_id":"a","device_id":"b","sv_id":"","ss_id":"","chip_model":"X","is_compatible":"是","level":2})");
    EXPECT_EQ(json["table"][1]["chip_model"], "");
    EXPECT_EQ(json["table"].size(), 3u);
    EXPECT_EQ(json["count_info"]["level_two_num"], 1);
    EXPECT_EQ(json["count_info"]["level_three_num"], 1);
    EXPECT_EQ(json["count_info"]["level_zero_num"], 0);
}

}  // namespace
}  // namespace vorn::device_fit_audit
