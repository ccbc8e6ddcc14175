/*
 * Checks how a hardware record is built from a collected JSON file. A fresh record holds four
 * empty listings, and a loaded record takes every member of the file, including ones outside those
 * listings. A file of the wrong shape, one that does not parse and one that does not exist each
 * raise their own kind of error. The fixture writes each document into a temporary directory so
 * that load reads a real file.
 */
#include "vorn/migration_audit/datastruct/dev_fit_record.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::dev_fit_record {
namespace {

class HardwareConfigDataLoad : public ::testing::Test {
  protected:
    // Writes the text under one fixed file name, so a second call in the same test replaces the
    // earlier document before it is loaded by path.
    HardwareConfigData load(const std::string& text) {
        const auto path = dir_ / "hardware_collect_result.json";
        testkit::write_file(path, text);
        return HardwareConfigData::load(path.string());
    }
    testkit::TempDir dir_;
};

TEST(HardwareConfigData, FreshRecordHoldsFourEmptyListings) {
    const HardwareConfigData data;
    // The exact dump fixes both the four listing keys and their order.
    EXPECT_EQ(data.to_json().dump(),
              R"({"dmidecode":[],"machine_type":[],"lscpu":[],"lspci_nvvv":[]})");
    EXPECT_TRUE(data.lspci_nvvv().empty());
}

TEST_F(HardwareConfigDataLoad, MembersOfTheFileBecomeTheRecord) {
    const auto data =
        load(R"({"lspci_nvvv": [], "lscpu": ["Architecture: x86_64"], "machine_type": ["none"],
                               "dmidecode": ["# dmidecode 3.2", ""], "hostname": "db01"})");
    EXPECT_EQ(data.dmidecode(), (Lines{"# dmidecode 3.2", ""}));
    EXPECT_EQ(data.machine_type(), Lines{"none"});
    EXPECT_EQ(data.lscpu(), Lines{"Architecture: x86_64"});
    EXPECT_TRUE(data.lspci_nvvv().empty());
    EXPECT_EQ(data.to_json()["hostname"], "db01");
}

TEST_F(HardwareConfigDataLoad, AbsentListingStaysAbsentUntilRead) {
    const auto data = load(R"({"dmidecode": [], "machine_type": [], "lspci_nvvv": []})");
    // A listing missing from the file is not filled in as an empty list: has reports false and the
    // accessor throws instead of returning nothing.
    EXPECT_FALSE(data.has("lscpu"));
    EXPECT_THROW(data.lscpu(), runtime::KeyError);
    EXPECT_TRUE(data.dmidecode().empty());
}

TEST_F(HardwareConfigDataLoad, DocumentsOfAnotherShapeAreRejected) {
    // Top-level arrays, strings and null, a listing that is not an array, and a listing holding a
    // non-string item are all type errors.
    for (const std::string text :
         {"[]", "\"text\"", "null", R"({"lscpu": "x86_64"})", R"({"dmidecode": [1]})"}) {
        EXPECT_THROW(load(text), runtime::TypeError) << text;
    }
    // Text that does not parse at all raises the tool's own exception rather than a type error.
    EXPECT_THROW(load("{"), BaseCustomException);
    EXPECT_THROW(HardwareConfigData::load((dir_ / "missing.json").string()),
                 runtime::FileNotFoundError);
}

}  // namespace
}  // namespace vorn::dev_fit_record
