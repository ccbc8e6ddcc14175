#include "vorn/migration_audit/collect/harvest_root.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "collect_testing.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/harvest_kind_record.hpp"
#include "vorn/migration_audit/tool/configs.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::harvest_root {
namespace {

namespace fs = std::filesystem;
using runtime::Json;
using testing::UnorderedElementsAre;

class KindCollector : public HarvestRoot {
  public:
    explicit KindCollector(std::optional<std::string> kind) : HarvestRoot(std::move(kind)) {}
    void save(const Json& result, const std::string& file_name) {
        _save_collect_result(result, file_name);
    }
};

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(HarvestRoot, BaseInformationOfTheRun) {
    HarvestRoot root;
    EXPECT_THROW(root.collect(), BaseCustomException);
    const auto& info = root.get_harvest_rootinfo();
    EXPECT_EQ(info.collect_type(), Json::array());
    EXPECT_TRUE(harvest_kind_record::is_uuid_text(info.uuid()));
    EXPECT_EQ(info.arch(), runtime::to_lower(runtime::strip(testkit::shell("arch"))));
    EXPECT_EQ(info.ip_address(), "");

    EXPECT_EQ(KindCollector(std::string()).get_harvest_rootinfo().collect_type(), Json::array());
    EXPECT_EQ(KindCollector("compact-collect").get_harvest_rootinfo().collect_type(),
              Json::array({"compact-collect"}));
}

TEST(HarvestRoot, PacksResultAndBaseInformationIntoTheArchive) {
    ASSERT_TRUE(testkit::in_sandbox());
    const std::string collect_dir = runtime::path_join(configs::OUTPUT_DIR, "collect");
    fs::create_directories(collect_dir);
    ::chmod(collect_dir.c_str(), 0777);
    const auto cwd = fs::current_path();

    KindCollector collector("migration-audit-harvest");
    const std::string uuid = collector.get_harvest_rootinfo().uuid();
    collector.save(Json{{"pkg", {{"src_pkg_name", "pkg"}}}}, "pkg_harvest_result.json");

    const std::string task_dir = collect_dir + "/collect-" + uuid;
    const std::string archive = task_dir + ".tar.gz";
    EXPECT_EQ(collector.archive_path(), archive);
    EXPECT_THAT(collect_testing::archive_members(archive),
                UnorderedElementsAre("collect-" + uuid + "/", "collect-" + uuid + "/base_info.json",
                                     "collect-" + uuid + "/pkg_harvest_result.json"));
    EXPECT_EQ(mode_of(task_dir), 0750);
    EXPECT_EQ(mode_of(collect_dir), 0750);
    EXPECT_EQ(mode_of(archive), 0640);
    // tar ran in the collect directory; the process kept its own.
    EXPECT_EQ(fs::current_path(), cwd);
    const auto loaded = harvest_kind_record::HarvestKindRecord::load(task_dir + "/base_info.json");
    EXPECT_EQ(loaded.to_json(), collector.get_harvest_rootinfo().to_json());

    // A second save reuses the task directory without touching its mode, and a result
    // named like the base information replaces it.
    ::chmod(task_dir.c_str(), 0700);
    collector.save(Json{{"second", true}}, "base_info.json");
    EXPECT_EQ(mode_of(task_dir), 0700);
    EXPECT_EQ(testkit::read_file(task_dir + "/base_info.json"), "{\n    \"second\": true\n}");
}

TEST(HarvestRoot, AFailingTarFailsTheCollection) {
    ASSERT_TRUE(testkit::in_sandbox());
    collect_testing::FakePrograms programs;
    programs.add("tar", "exit 2\n");
    KindCollector collector("x");
    EXPECT_THROW(collector.save(Json::object(), "r.json"), BaseCustomException);
    EXPECT_FALSE(fs::exists(collector.archive_path()));
}

// Text that gzip cannot shrink much, so that its archive needs about as much room.
std::string noise(std::size_t size) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::mt19937 random(7);
    std::string text(size, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
}

// The collect directory on a tmpfs of 64 KiB: a result too big for it fails the JSON
// writer; one that fits leaves no room for its archive, so tar fails, and the error
// carries tar's own words (no log file is open while a collection is made). Either way
// the run fails and leaves nothing of itself: no archive, no task directory, no temporary
// file.
TEST(HarvestRoot, AFullDiskFailsTheCollectionAndLeavesNothingBehind) {
    ASSERT_TRUE(testkit::in_sandbox());
    const std::string collect_dir = runtime::path_join(configs::OUTPUT_DIR, "collect");
    const struct {
        std::string what;
        std::size_t size;
        std::string said;  // "" for any error
    } cases[] = {{"result file", 200 * 1024, ""},
                 {"archive", 40 * 1024, "No space left on device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(collect_dir);
        ASSERT_EQ(::mount("vorn-full", collect_dir.c_str(), "tmpfs", 0, "size=64k"), 0);
        KindCollector collector("migration-audit-harvest");
        testkit::LogCapture logs;
        try {
            collector.save(Json{{"noise", noise(c.size)}}, "pkg_harvest_result.json");
            ADD_FAILURE() << "the collection was saved";
        } catch (const std::exception& error) {
            if (!c.said.empty()) {
                EXPECT_THAT(error.what(), testing::StartsWith("can not pack the collection into " +
                                                              collector.archive_path() +
                                                              ": tar exited with status "));
                EXPECT_THAT(error.what(), testing::HasSubstr(c.said));
                EXPECT_THAT(error.what(), testing::Not(testing::HasSubstr("log")));
                EXPECT_THAT(logs.at(logger::Level::ERROR), testing::IsEmpty());
            }
        }
        EXPECT_TRUE(fs::is_empty(collect_dir));
        ASSERT_EQ(::umount(collect_dir.c_str()), 0);
    }
}

}  // namespace
}  // namespace vorn::harvest_root
