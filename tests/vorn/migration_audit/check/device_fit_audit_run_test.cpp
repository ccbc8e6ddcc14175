#include <sys/stat.h>

#include <gtest/gtest.h>

#include "device_fit_audit_testing.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::device_fit_audit {
namespace {

namespace fs = std::filesystem;
using namespace hwtest;
using runtime::Json;

// Card list for the server excerpt: the RAID controller by all four ids, the network
// adapter by vendor and device, the Mellanox adapter by three ids (so its second
// function, with other subsystem ids, by two), the BMC chip (which the table leaves
// out) by two, and the last card for another release only.
const std::string kCardList = R"([
  {"vendorID": "1000", "deviceID": "005d", "svID": "1028", "ssID": "1f49", "os": "Norvane22.03 LTS",
   "chipModel": "SAS3108", "architecture": "x86_64"},
  {"vendorID": "8086", "deviceID": "1521", "svID": "", "ssID": "", "os": "Norvane22.03LTS", "chipModel": "I350"},
  {"vendorID": "15b3", "deviceID": "1015", "svID": "15b3", "ssID": "", "os": "Norvane22.03 LTS",
   "chipModel": "ConnectX-4 Lx"},
  {"vendorID": "19e5", "deviceID": "1711", "svID": "", "ssID": "", "os": "Norvane22.03 LTS", "chipModel": "Hi1710"},
  {"vendorID": "8086", "deviceID": "10fb", "svID": "", "ssID": "", "os": "Norvane20.03 LTS SP1", "chipModel": "82599"}
])";
const std::string kServerList =
    R"([{"hardwareModel": "PowerEdge R230 "}, {"hardwareModel": "TaiShan 200"}])";

fs::path result_dir() {
    return fs::path(configs::OUTPUT_DIR) / "migration-audit" / kUuid;
}
fs::path result_file() {
    return result_dir() / ("hw_compat-" + kUuid + ".json");
}

class HardwareCheckRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::in_sandbox());
        set_destination("Norvane22.03-LTS");
        install_lists(kCardList, kServerList);
    }
    void TearDown() override {
        fs::remove_all(configs::OUTPUT_DIR);
        fs::remove_all(compat_dir());
    }

    // The Dell server's recorded outputs with the server excerpt as its PCI listing.
    static HardwareConfigData dell(dev_fit_record::Lines machine_type) {
        return hardware(probe("dell-poweredge-r230", "dmidecode.txt"), std::move(machine_type),
                        probe("dell-poweredge-r230", "lscpu.txt"),
                        pci_listing("lspci-server-excerpt.txt"));
    }
    static HardwareConfigData unlisted_server(dev_fit_record::Lines machine_type) {
        return hardware(probe("supermicro-a1srm-2558f", "dmidecode.txt"), std::move(machine_type),
                        probe("supermicro-a1srm-2558f", "lscpu.txt"),
                        pci_listing("lspci-server-excerpt.txt"));
    }
    static Json run(HardwareConfigData data) {
        auto audit = audit_of(std::move(data));
        audit.run();
        return utils::load_json_file(result_file().string());
    }
};

TEST_F(HardwareCheckRun, WritesTheResultIntoTheRunDirectory) {
    testkit::LogCapture log;
    auto audit = audit_of(dell({"none"}));
    EXPECT_EQ(audit.output_path, result_dir().string());
    EXPECT_FALSE(fs::exists(configs::OUTPUT_DIR));  // constructing writes nothing
    audit.run();

    ASSERT_TRUE(fs::is_regular_file(result_file()));
    EXPECT_EQ(fs::status(result_dir()).permissions(), fs::perms(configs::DIR_MODE));
    EXPECT_EQ(fs::status(result_dir().parent_path()).permissions(), fs::perms(configs::DIR_MODE));
    EXPECT_EQ(log.at(logger::Level::INFO),
              (std::vector<std::string>{
                  "hardware summary ...", "compat count info ...", "compat card table ...",
                  "Check results are saved: " + result_file().string(), "Check finished!"}));

    const Json result = utils::load_json_file(result_file().string());
    EXPECT_EQ(result.size(), 3u);
    EXPECT_EQ(result["summary"]["system_info"]["product_name"], "PowerEdge R230");
    EXPECT_EQ(result["summary"]["is_virtual_machine"], false);
    EXPECT_EQ(result["count_info"].dump(),
              R"({"all_cards_count":"5","compatible_cards_count":"4","cards_proportion":"80%",)"
              R"("total_proportion":"100%","level_zero_num":1,"level_one_num":1,"level_two_num":2,)"
              R"("level_three_num":1})");
    std::vector<std::string> rows;
    for (const auto& row : result["table"]) {
        rows.push_back(
            row["vendor_id"].get<std::string>() + ":" + row["device_id"].get<std::string>() + " " +
            row["sv_id"].get<std::string>() + ":" + row["ss_id"].get<std::string>() + " " +
            row["chip_model"].get<std::string>() + " " + std::to_string(row["level"].get<int>()));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "1000:005d 1028:1f49 SAS3108 0", "8086:1521 8086:0001 I350 2",
                        "15b3:1015 15b3:0003 ConnectX-4 Lx 1",
                        "15b3:1015 1590:00d3 ConnectX-4 Lx 2", "8086:10fb :  3"}));
    EXPECT_EQ(result["table"][0]["is_compatible"], "是");
    EXPECT_EQ(result["table"][4]["is_compatible"], "待确认");
}

TEST_F(HardwareCheckRun, TotalFollowsServerListAndVirtualisation) {
    const struct {
        std::string name;
        bool listed_server;
        dev_fit_record::Lines machine_type;
        std::string total;
    } cases[] = {
        {"listed physical server", true, {"none"}, "100%"},
        {"unlisted physical server", false, {"none"}, "80%"},
        {"unlisted virtual machine", false, {"kvm"}, "100%"},
        {"unlisted server, virtualisation unknown", false, {}, "80%"},
    };
    for (const auto& c : cases) {
        const Json result =
            run(c.listed_server ? dell(c.machine_type) : unlisted_server(c.machine_type));
        EXPECT_EQ(result["count_info"]["cards_proportion"].get<std::string>(), "80%") << c.name;
        EXPECT_EQ(result["count_info"]["total_proportion"].get<std::string>(), c.total) << c.name;
    }
}

TEST_F(HardwareCheckRun, ChipModelsOfAnyTypeAreKeptAsTheListHoldsThem) {
    // The RAID controller without a chip model, the network adapter with a number; the
    // Mellanox adapter keeps its text.
    install_lists(R"([
  {"vendorID": "1000", "deviceID": "005d", "svID": "1028", "ssID": "1f49", "os": "Norvane22.03 LTS", "chipModel": null},
  {"vendorID": "8086", "deviceID": "1521", "svID": "", "ssID": "", "os": "Norvane22.03 LTS", "chipModel": 350},
  {"vendorID": "15b3", "deviceID": "1015", "svID": "15b3", "ssID": "", "os": "Norvane22.03 LTS", "chipModel": "CX-4"}
])",
                  kServerList);
    const Json result = run(dell({"none"}));
    ASSERT_EQ(result["table"].size(), 5u);
    EXPECT_EQ(result["table"][0]["chip_model"], Json(nullptr));
    EXPECT_EQ(result["table"][0]["is_compatible"], "是");
    EXPECT_EQ(result["table"][1]["chip_model"], 350);
    EXPECT_EQ(result["table"][2]["chip_model"], "CX-4");
    EXPECT_EQ(result["table"][4]["chip_model"], "");
    EXPECT_EQ(result["count_info"]["compatible_cards_count"], "4");
}

TEST_F(HardwareCheckRun, NoCardsCountAsFullyCompatible) {
    for (const auto& listing : {pci_listing("lspci-virtio-guest.txt"), dev_fit_record::Lines{}}) {
        const Json result =
            run(hardware(probe("supermicro-a1srm-2558f", "dmidecode.txt"), {"none"}, {}, listing));
        EXPECT_EQ(
            result["count_info"].dump(),
            R"({"all_cards_count":"0","compatible_cards_count":"0","cards_proportion":"100%",)"
            R"("total_proportion":"100%","level_zero_num":0,"level_one_num":0,"level_two_num":0,)"
            R"("level_three_num":0})");
        EXPECT_EQ(result["table"], Json::array());
    }
}

// Base information that hands out its identifier through an accessor.
class StoredBaseInfo {
  public:
    explicit StoredBaseInfo(std::string uuid) : uuid_(std::move(uuid)) {}
    const std::string& uuid() const { return uuid_; }

  private:
    std::string uuid_;
};

TEST_F(HardwareCheckRun, RunIdentifierNamesOneDirectoryLevel) {
    EXPECT_EQ(DeviceFitAudit(dell({"none"}), StoredBaseInfo(kUuid)).output_path,
              result_dir().string());
    for (const std::string bad : {"../../etc", "a/b", "..", "."}) {
        EXPECT_THROW(DeviceFitAudit(dell({"none"}), StoredBaseInfo(bad)), BaseCustomException)
            << bad;
    }
}

TEST_F(HardwareCheckRun, ExistingRunDirectoryKeepsItsMode) {
    fs::create_directories(result_dir());
    ASSERT_EQ(::chmod(result_dir().c_str(), 0700), 0);
    run(dell({"none"}));
    EXPECT_EQ(fs::status(result_dir()).permissions(), fs::perms(0700));
}

TEST_F(HardwareCheckRun, FailingStepWritesNoResult) {
    fs::remove(compat_dir() / "compat_server_en.json");
    testkit::LogCapture log;
    auto audit = audit_of(dell({"none"}));
    EXPECT_THROW(audit.run(), runtime::FileNotFoundError);
    EXPECT_FALSE(fs::exists(result_file()));
    EXPECT_TRUE(log.at(logger::Level::INFO).back() == "compat count info ...");
}

// A card list that is not what the matching reads is reported against its file, with
// what was expected and what was found, and no result is written.
TEST_F(HardwareCheckRun, BrokenCardListNamesTheFile) {
    const std::string file = (compat_dir() / "compat_card_en.json").string();
    const std::string card = R"("vendorID": "1000", "svID": "1028", "ssID": "1f49")";
    struct Case {
        std::string list;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"[{" + card + R"(, "deviceID": "005d"}])",
         file + ": expected the key \"os\" in card entry 1, found none"},
        {R"([{"vendorID": "1000", "deviceID": "1", "svID": "", "ssID": "", "os": "x"}, {)" + card +
             R"(, "os": "x"}])",
         file + ": expected the key \"deviceID\" in card entry 2, found none"},
        {R"(["1000"])",
         file + ": expected card entry 1 to be a JSON object holding \"vendorID\", found string"},
        {R"({"cards": []})", file + ": expected a list of cards, found object"},
        {R"([{"vendorID": )", file + " is not valid JSON: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        install_lists(c.list, kServerList);
        auto audit = audit_of(dell({"none"}));
        try {
            audit.run();
            ADD_FAILURE() << "a broken card list was accepted";
        } catch (const BaseCustomException& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.failure)) << e.what();
        }
        EXPECT_FALSE(fs::exists(result_file()));
    }
}

}  // namespace
}  // namespace vorn::device_fit_audit
