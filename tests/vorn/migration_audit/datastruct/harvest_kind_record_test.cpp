/*
 * Tests `HarvestKindRecord`, the JSON-backed record of collection kinds, uuid, ip address, OS name
 * and arch. A new record gets a fresh version-one uuid and empty fields, and the adders update it.
 * `load` reads a saved file back with exactly its members and refuses a uuid that is not uuid
 * text. Golden files pin the saved bytes.
 */
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::harvest_kind_record {
namespace {

// Golden files live in the source tree, so the path is built from `testkit::source_dir` and not
// from the working directory.
const std::filesystem::path kGolden =
    testkit::source_dir() / "tests/vorn/migration_audit/datastruct/golden";

TEST(HarvestKindRecord, NewRecordHasEmptyKindsAFreshVersionOneUuidAndEmptyTexts) {
    const HarvestKindRecord first;
    const HarvestKindRecord second;
    EXPECT_TRUE(is_uuid_text(first.uuid()));
    // Index 14 of the canonical 8-4-4-4-12 text is the version digit, so '1' marks a version-one
    // uuid.
    EXPECT_EQ(first.uuid()[14], '1');
    EXPECT_NE(first.uuid(), second.uuid());
    // The expected dump fixes the member order: collect_type, uuid, ip_address, os_name, arch.
    EXPECT_EQ(runtime::dumps(first.to_json()),
              R"({"collect_type": [], "uuid": ")" + first.uuid() +
                  R"(", "ip_address": "", "os_name": "", "arch": ""})");
}

TEST(HarvestKindRecord, KindsAreListedOnceInOrderOfFirstAddition) {
    HarvestKindRecord record;
    // The sequence mixes a repeat with two empty inputs, no value and the empty string. Neither
    // empty input adds a kind, and the repeat keeps its first position.
    for (const std::optional<std::string>& kind :
         {std::optional<std::string>("compact-collect"), std::optional<std::string>(),
          std::optional<std::string>(""), std::optional<std::string>("migration-audit-harvest"),
          std::optional<std::string>("compact-collect")}) {
        record.add_collect_type(kind);
    }
    EXPECT_EQ(record.collect_type(), Json::array({"compact-collect", "migration-audit-harvest"}));

    // OS name and arch are overwritten, not appended, so the last call wins even when it is empty;
    // os_name therefore ends up "".
    record.add_os_name("centos7.9");
    record.add_os_name("");
    record.add_arch("x86_64");
    record.add_arch("aarch64");
    EXPECT_EQ(record.os_name(), "");
    EXPECT_EQ(record.arch(), "aarch64");
}

TEST(HarvestKindRecord, SavedRecordLoadsWithItsOwnUuidAndRoundTripsToGoldenBytes) {
    testkit::TempDir dir;
    HarvestKindRecord record;
    record.add_collect_type("migration-audit-harvest");
    record.add_os_name("centos7.9");
    record.add_arch("x86_64");
    utils::save_data_to_json_file((dir / "base_info.json").string(), record.to_json());
    const HarvestKindRecord loaded = HarvestKindRecord::load((dir / "base_info.json").string());
    EXPECT_EQ(loaded.to_json(), record.to_json());

    // Re-saving a loaded golden file must give the same bytes, which shows that `load` keeps every
    // member and its order.
    const HarvestKindRecord golden = HarvestKindRecord::load((kGolden / "base_info.json").string());
    utils::save_data_to_json_file((dir / "again.json").string(), golden.to_json());
    EXPECT_EQ(testkit::read_file(dir / "again.json"),
              testkit::read_file(kGolden / "base_info.json"));
    EXPECT_EQ(golden.uuid(), "6f1c0c2e-9b1a-11ee-8c90-0242ac120002");
    EXPECT_EQ(golden.collect_type(), Json::array({"migration-audit-harvest", "compact-collect"}));
}

TEST(HarvestKindRecord, LoadedFieldsAreExactlyTheFileMembers) {
    testkit::TempDir dir;
    // The file uses "ip" instead of "ip_address" and lacks collect_type and arch. The unknown
    // member reads through `field`, a missing one throws `KeyError`, and the uppercase uuid is
    // accepted and kept as written.
    testkit::write_file(
        dir / "other.json",
        R"({"ip": "10.0.0.7", "uuid": "6F1C0C2E-9B1A-11EE-8C90-0242AC120002", "os_name": "centos8.5"})");
    const HarvestKindRecord record = HarvestKindRecord::load((dir / "other.json").string());
    EXPECT_FALSE(record.has_field("ip_address"));
    EXPECT_EQ(record.field("ip"), "10.0.0.7");
    EXPECT_THROW(record.arch(), runtime::KeyError);
    EXPECT_EQ(
        runtime::dumps(record.to_json()),
        R"({"ip": "10.0.0.7", "uuid": "6F1C0C2E-9B1A-11EE-8C90-0242AC120002", "os_name": "centos8.5"})");

    testkit::write_file(dir / "no_uuid.json", R"({"collect_type": []})");
    // A missing uuid passes `load` and only throws when `uuid()` is read.
    EXPECT_THROW(HarvestKindRecord::load((dir / "no_uuid.json").string()).uuid(),
                 runtime::KeyError);
    testkit::write_file(dir / "list.json", "[]");
    // A top-level array is a `TypeError`, and an absent file is a `FileNotFoundError`.
    EXPECT_THROW(HarvestKindRecord::load((dir / "list.json").string()), runtime::TypeError);
    EXPECT_THROW(HarvestKindRecord::load((dir / "missing.json").string()),
                 runtime::FileNotFoundError);
}

// The uuid becomes a directory name of the output tree.
TEST(HarvestKindRecord, LoadRefusesAUuidThatIsNoUuidText) {
    testkit::TempDir dir;
    // Each entry is the raw JSON text of the uuid member. They cover path text, a trailing slash,
    // one digit short, one too many, a misplaced hyphen, a non-hex digit, an empty string, null
    // and a number.
    const char* const invalid[] = {
        R"("../../../../etc/cron.d/x")",
        R"("6f1c0c2e-9b1a-11ee-8c90-0242ac12000/")",
        R"("6f1c0c2e-9b1a-11ee-8c90-0242ac12000")",
        R"("6f1c0c2e-9b1a-11ee-8c90-0242ac1200022")",
        R"("6f1c0c2e9-b1a-11ee-8c90-0242ac120002")",
        R"("6f1c0c2e-9b1a-11ee-8c90-0242ac12000g")",
        R"("")",
        R"(null)",
        R"(12345)",
    };
    for (const char* uuid : invalid) {
        testkit::write_file(dir / "base_info.json",
                            std::string(R"({"collect_type": [], "uuid": )") + uuid + "}");
        // Accepting any entry is a failure, and a refusal must be a `BaseCustomException` whose
        // message mentions "invalid uuid".
        try {
            HarvestKindRecord::load((dir / "base_info.json").string());
            ADD_FAILURE() << "accepted " << uuid;
        } catch (const BaseCustomException& error) {
            EXPECT_NE(std::string(error.what()).find("invalid uuid"), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace vorn::harvest_kind_record
