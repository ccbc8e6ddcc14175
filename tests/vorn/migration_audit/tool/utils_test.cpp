#include "vorn/migration_audit/tool/utils.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::utils {
namespace {

TEST(Utils, JsonFilesRoundTripInOrder) {
    testkit::TempDir dir;
    runtime::Json data;
    data["z"] = "\xc3\xa9";
    data["a"] = {1, 2};
    const std::string path = (dir / "x.json").string();
    save_data_to_json_file(path, data);
    EXPECT_EQ(testkit::read_file(path),
              "{\n    \"z\": \"\\u00e9\",\n    \"a\": [\n        1,\n        2\n    ]\n}");
    EXPECT_EQ(load_json_file(path), data);
    EXPECT_THROW(load_json_file((dir / "missing.json").string()), runtime::FileNotFoundError);
}

// An object written a member at a time is the file that writing it whole gives; one whose
// members fail on the way leaves no file behind.
TEST(Utils, JsonObjectWrittenByMembersIsTheFileWrittenWhole) {
    testkit::TempDir dir;
    const std::string whole = (dir / "whole.json").string();
    const std::string by_members = (dir / "by_members.json").string();
    const std::vector<runtime::Json> objects = {
        runtime::Json::object(),
        {{"only", runtime::Json::object()}},
        {{"\xc3\xa9", {{"a", {1, {{"deep", {true}}}}}, {"b", nullptr}}},
         {"x", "y"},
         {"e", runtime::Json::array()}},
    };
    for (const auto& object : objects) {
        save_data_to_json_file(whole, object);
        save_members_to_json_file(by_members, [&object](const JsonMemberWriter& write) {
            for (const auto& [name, value] : object.items()) write(name, value);
        });
        EXPECT_EQ(testkit::read_file(by_members), testkit::read_file(whole)) << object.dump();
    }
    EXPECT_THROW(save_members_to_json_file((dir / "failed.json").string(),
                                           [](const JsonMemberWriter& write) {
                                               write("first", runtime::Json::object());
                                               throw runtime::OSError(EIO, "unreadable");
                                           }),
                 runtime::OSError);
    EXPECT_FALSE(std::filesystem::exists(dir / "failed.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / ("failed.json" + std::string(TEMPORARY_SUFFIX))));
}

// A check result or collection file nested 100000 deep is refused, naming the file.
TEST(Utils, DeeplyNestedJsonFileIsRefusedByName) {
    testkit::TempDir dir;
    const std::string path = (dir / "check_result.json").string();
    testkit::write_file(path,
                        "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    try {
        load_json_file(path);
        FAIL() << "accepted";
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()),
                  path + " does not hold what was expected: JSON nested deeper than 512 levels");
    }
}

TEST(Utils, DbPathLayoutAndMissingDistribution) {
    testkit::TempDir dir;
    std::filesystem::create_directories(dir / "centos7.9");
    EXPECT_EQ(get_db_path_in(dir.str(), "centos7.9", "x86_64", "primary"),
              dir.str() + "/centos7.9/x86_64/primary/primary.sqlite");
    EXPECT_THROW(get_db_path_in(dir.str(), "rhel9", "x86_64", "primary"), BaseCustomException);
    EXPECT_THROW(get_db_path_in(dir.str(), "", "x86_64", "primary"), BaseCustomException);
}

// Every name must be writable: the file and the writer's temporary file beside it.
TEST(Utils, FileNamesStayWithinTheLimit) {
    const std::string e_acute = "\xc3\xa9";
    const struct {
        std::string label, stem;
        bool kept;
    } cases[] = {
        {"short", "#opt#app", true},
        {"just fits", std::string(246, 'a'), true},
        {"one too many", std::string(247, 'a'), false},
        {"far too long", "#opt#" + std::string(400, 'b'), false},
        {"two-byte characters across the cut",
         "xy" +
             [&] {
                 std::string text;
                 for (int i = 0; i < 150; ++i) text += e_acute;
                 return text;
             }(),
         false},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = writable_file_name(c.stem, ".json");
        if (c.kept) EXPECT_EQ(name, c.stem + ".json");
        EXPECT_LE(name.size() + TEMPORARY_SUFFIX.size(), 255u);
        EXPECT_TRUE(name.ends_with(".json"));
        EXPECT_EQ(name, writable_file_name(c.stem, ".json"));
        // No character is cut in two: what is kept of the stem is a whole prefix of it.
        const std::string kept = name.substr(0, name.find('~'));
        if (!c.kept) {
            EXPECT_TRUE(c.stem.starts_with(kept));
            EXPECT_NE(static_cast<unsigned char>(c.stem[kept.size()]) & 0xC0, 0x80);
        }
        // The writer can create it.
        EXPECT_NO_THROW(save_data_to_json_file((dir / name).string(), runtime::Json::object()));
    }
    // Long names that differ only after the cut stay apart.
    const std::string a = std::string(300, 'z') + "1";
    const std::string b = std::string(300, 'z') + "2";
    EXPECT_NE(writable_file_name(a, ".json"), writable_file_name(b, ".json"));
}

TEST(Utils, KnowledgeBaseNamesAreSingleFolders) {
    for (const std::string name : {"centos7.9", "Norvane22.03-LTS", "x86_64", "", "..a", "a.."}) {
        EXPECT_NO_THROW(require_knowledge_base_name("name", name)) << name;
    }
    for (const std::string& name : std::vector<std::string>{
             "../../../../tmp/evilkb", "..", ".", "a/b", "/abs", std::string("a\0b", 3)}) {
        EXPECT_THROW(require_knowledge_base_name("name", name), BaseCustomException) << name;
    }
}

TEST(Utils, DistributionNamesAreKeyedLikeTheKnowledgeBase) {
    testkit::TempDir dir;
    testkit::write_file(dir / "centos-release", "CentOS Linux release 7.9.2009 (Core)\n");
    testkit::write_file(dir / "os-release",
                        "NAME=\"Rocky Linux\"\nID=\"rocky\"\nVERSION_ID=\"8.6\"\n");
    EXPECT_EQ(process_local_os_name_centos((dir / "centos-release").string()), "centos7.9");
    EXPECT_EQ(process_local_os_name_centos((dir / "missing").string()), "");
    EXPECT_EQ(get_os_name_from_etc_os_release((dir / "os-release").string()), "rocky8.6");
}

TEST(Utils, RpmSuffixHelpersAndWalk) {
    EXPECT_EQ(remove_rpm_after_package_name("bash-4.2-1.x86_64.rpm"), "bash-4.2-1.x86_64");
    EXPECT_EQ(remove_rpm_after_package_name("bash"), "bash");
    EXPECT_EQ(add_rpm_after_package_name("bash"), "bash.rpm");
    EXPECT_EQ(add_rpm_after_package_name("bash.rpm"), "bash.rpm");
    EXPECT_EQ(add_rpm_after_package_name(""), "");
    testkit::TempDir dir;
    testkit::write_file(dir / "b" / "2", "");
    testkit::write_file(dir / "a", "");
    EXPECT_EQ(walk_dir(dir.str()),
              (std::vector<std::string>{dir.str() + "/a", dir.str() + "/b/2"}));
    recurse_chmod(dir.str(), 0750, 0640);
    struct stat info {};
    ::stat((dir / "b" / "2").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ::stat((dir / "b").c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
}

}  // namespace
}  // namespace vorn::utils
