#include "vorn/migration_audit/tool/utils.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A check result or collection file nested 100000 deep is refused, naming the file.
TEST(Utils, DeeplyNestedJsonFileIsRefusedByName) {
    testkit::TempDir dir;
    const std::string path = (dir / "check_result.json").string();
    testkit::write_file(path, "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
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
