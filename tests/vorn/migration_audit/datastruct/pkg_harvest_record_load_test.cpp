/*
 * Tests saving and loading a `PkgHarvestMap`, the per-package records of a collection run. A map
 * filled through the adders must save to golden bytes and reload to the same bytes. A loaded file
 * keeps extra members, absent fields and member order, and symbols and python_map are rebuilt with
 * defaults. A malformed file throws instead of returning a map, and errors for absent fields name
 * the file, the package and the key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/testkit.hpp"
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"
#include "vorn/migration_audit/tool/exception.hpp"
#include "vorn/migration_audit/tool/utils.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::pkg_harvest_record {
namespace {

using Texts = std::vector<std::string>;

// Reads the expected bytes from the golden directory in the source tree.
std::string golden(const std::string& name) {
    return testkit::read_file(testkit::source_dir() /
                              "tests/vorn/migration_audit/datastruct/golden" / name);
}

// One record as the installed-package collection fills it, one as the compatibility
// collection does.
PkgHarvestMap collected_map() {
    PkgHarvestMap records;
    // `insert_or_assign` returns a reference to the stored record, so the adders below fill the
    // entry inside the map.
    auto& bash = records.insert_or_assign("bash-5.1.8-6.el9.x86_64",
                                          PkgHarvestRecord("bash-5.1.8-6.el9.x86_64"));
    bash.add_pkg_info(
        Json{{"Name", "bash"}, {"Epoch", "(none)"}, {"Version", "5.1.8"}, {"Release", "6.el9"}});
    // The second path holds non-ASCII UTF-8 bytes, so the golden file pins how such text is saved.
    bash.add_files({"/usr/bin/bash", "/usr/share/doc/bash/caf\xc3\xa9"});
    bash.add_binpkg_offers({"bash = 5.1.8-6.el9", "/bin/bash"});
    bash.add_rpm_requires("libc.so.6()(64bit)", "glibc-2.34-60.el9.x86_64");
    // An empty package name stands for a requirement that nothing resolved.
    bash.add_rpm_requires("rpmlib(CompressedFileNames) <= 3.0.4-1", "");
    bash.add_rpm_conflicts({"filesystem < 3"});
    bash.collect_require_pkg();
    bash.add_provide_pkg("dracut-057-21.el9.x86_64");

    auto& app = records.insert_or_assign("/opt/app", PkgHarvestRecord("/opt/app"));
    app.add_files({"/opt/app/bin/app", "/opt/app/lib/run.py", "/opt/app/start.sh"});
    app.add_rpm_requires("libssl.so.3()(64bit)", "openssl-libs-3.0.7-24.el9.x86_64");
    app.add_so_requires("libssl.so.3", "openssl-libs-3.0.7-24.el9.x86_64");
    app.add_symbols("/opt/app/bin/app", Texts{"SSL_new", "SSL_free"},
                    Texts{"libssl.so.3", "libc.so.6"});
    app.collect_require_pkg();
    app.add_shell_command({"tar", "systemctl"});
    app.add_python_import({"yaml", "requests"});
    app.add_python_map("yaml", "python3.9", "python3-pyyaml-5.4.1-6.el9.x86_64");
    return records;
}

TEST(PkgHarvestRecordLoad, CollectedMapSavesToGoldenBytesAndRoundTrips) {
    testkit::TempDir dir;
    const std::string first = (dir / "first.json").string();
    const std::string second = (dir / "second.json").string();
    utils::save_data_to_json_file(first, to_json(collected_map()));
    // The first save must match the golden file exactly. The re-save of the loaded map is compared
    // with that first file, so the round trip must lose nothing.
    EXPECT_EQ(testkit::read_file(first), golden("pkg_harvest_result.json"));

    const PkgHarvestMap loaded = PkgHarvestRecord::load(first);
    utils::save_data_to_json_file(second, to_json(loaded));
    EXPECT_EQ(testkit::read_file(second), testkit::read_file(first));
}

// What a reader of a field that the file lacks is told: the file, the package and the key.
void expect_missing(const std::function<void()>& read, const std::string& path,
                    const std::string& package, const std::string& key) {
    try {
        read();
        ADD_FAILURE() << "read " << key << " of " << package;
    } catch (const BaseCustomException& error) {
        EXPECT_EQ(std::string(error.what()), path + ": expected the key \"" + key +
                                                 "\" in the record of " + package + ", found none");
    }
}

TEST(PkgHarvestRecordLoad, LoadedFileKeepsExtraMembersAbsentFieldsAndOrder) {
    testkit::TempDir dir;
    const std::string saved = (dir / "saved.json").string();
    const std::string path =
        (testkit::source_dir() /
         "tests/vorn/migration_audit/datastruct/golden/pkg_harvest_loaded.json")
            .string();
    const PkgHarvestMap loaded = PkgHarvestRecord::load(path);
    utils::save_data_to_json_file(saved, to_json(loaded));
    EXPECT_EQ(testkit::read_file(saved), golden("pkg_harvest_loaded.json"));

    const PkgHarvestRecord& record = loaded.at("renamed");
    // src_pkg_name comes from the file's member, not from the map key "renamed".
    EXPECT_EQ(record.src_pkg_name(), "the-file-says-otherwise");
    EXPECT_FALSE(record.has_field("files"));
    expect_missing([&] { record.files(); }, path, "renamed", "files");
    // A copy, as a check takes one, still knows where it came from.
    const PkgHarvestRecord copy = record;
    // The copy still reports the loaded file's path in its error.
    expect_missing([&] { copy.field("files"); }, path, "renamed", "files");
    EXPECT_EQ(record.field("collected_by"), "an older collector");
}

TEST(PkgHarvestRecordLoad, RebuildsSymbolsAndModulesWithDefaultsForMissingMembers) {
    testkit::TempDir dir;
    const auto path = dir / "result.json";
    // The file leaves out members and adds an unknown "extra" one. The expected output shows
    // missing lists become [], a missing elf_name becomes "", and an explicit null is kept. The
    // extra member is dropped, and python_map entries are written rpm_name first.
    testkit::write_file(
        path, R"({"pkg": {"symbols": [{"elf_name": "/a"}, {"elf_symbol": null, "extra": 1}],
                                          "python_map": {"six": {"python_version": "python3.6", "rpm_name": "six-1"},
                                                         "bare": {}}}})");
    const PkgHarvestMap loaded = PkgHarvestRecord::load(path.string());
    const PkgHarvestRecord& record = loaded.at("pkg");
    EXPECT_EQ(runtime::dumps(record.symbols()),
              R"([{"elf_name": "/a", "elf_symbol": [], "require_so": []}, )"
              R"({"elf_name": "", "elf_symbol": null, "require_so": []}])");
    EXPECT_EQ(runtime::dumps(record.python_map()),
              R"({"six": {"rpm_name": "six-1", "python_version": "python3.6"}, )"
              R"("bare": {"rpm_name": "", "python_version": ""}})");
    // Only the two rebuilt fields and nothing else: the constructor's fields are gone.
    EXPECT_EQ(record.to_json().size(), 2u);
    // src_pkg_name is not in the file, so reading it gives the missing-key error.
    expect_missing([&] { record.src_pkg_name(); }, path.string(), "pkg", "src_pkg_name");
}

TEST(PkgHarvestRecordLoad, EmptyObjectGivesEmptyMap) {
    testkit::TempDir dir;
    testkit::write_file(dir / "empty.json", "{}");
    // "{}" is a valid file with no packages.
    EXPECT_TRUE(PkgHarvestRecord::load((dir / "empty.json").string()).empty());
}

TEST(PkgHarvestRecordLoad, MalformedFilesFailWithoutAPartialMap) {
    struct Case {
        const char* text;
        const char* missing_key;  // none: a value of the wrong type
    };
    // Each record needs both symbols and python_map. A missing one gives the missing-key error
    // naming it, while a value of the wrong type anywhere gives `TypeError`.
    const Case cases[] = {
        {R"([])", nullptr},
        {R"({"pkg": []})", nullptr},
        {R"({"pkg": {"python_map": {}}})", "symbols"},
        {R"({"pkg": {"symbols": []}})", "python_map"},
        {R"({"pkg": {"symbols": {}, "python_map": {}}})", nullptr},
        {R"({"pkg": {"symbols": ["x"], "python_map": {}}})", nullptr},
        {R"({"pkg": {"symbols": [], "python_map": []}})", nullptr},
        {R"({"pkg": {"symbols": [], "python_map": {"m": "x"}}})", nullptr},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testkit::write_file(dir / "bad.json", c.text);
        if (c.missing_key) {
            expect_missing([&] { PkgHarvestRecord::load((dir / "bad.json").string()); },
                           (dir / "bad.json").string(), "pkg", c.missing_key);
        } else {
            EXPECT_THROW(PkgHarvestRecord::load((dir / "bad.json").string()), runtime::TypeError)
                << c.text;
        }
    }
    // An absent file throws `FileNotFoundError`.
    EXPECT_THROW(PkgHarvestRecord::load((dir / "missing.json").string()),
                 runtime::FileNotFoundError);
}

}  // namespace
}  // namespace vorn::pkg_harvest_record
