/*
 * Tests for the package harvest record: a JSON object of sixteen fields built from a source
 * package name and filled by add_ methods, each with its own merge rule. List adders strip each
 * text, skip empty ones and drop repeats across calls. The keyed maps keep the first value given
 * for a key, while pkg_info is replaced whole and symbols always appends. Raw access through
 * field, set_field and mutable_field can put any JSON shape in a field, and later adders check for
 * repeats against whatever the field holds at that moment.
 */
#include "vorn/migration_audit/datastruct/pkg_harvest_record.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vorn/runtime/errors.hpp"

namespace vorn::pkg_harvest_record {
namespace {

using Texts = std::vector<std::string>;

// Reads a JSON list back as strings, so a field can be compared with a plain vector of expected
// texts.
Texts texts_of(const Json& list) {
    return list.get<Texts>();
}

// The dump is compared as text, so this test fixes the key order and the type of each empty value
// (object, list or empty string); only src_pkg_name takes the constructor argument.
TEST(PkgHarvestRecord, NewRecordHasSixteenFieldsInOrder) {
    const PkgHarvestRecord record("bash-5.1.8-6.el9.x86_64");
    EXPECT_EQ(
        runtime::dumps(record.to_json()),
        R"({"src_pkg_name": "bash-5.1.8-6.el9.x86_64", "pkg_info": {}, "rpm_requires": {}, )"
        R"("binpkg_offers": [], "rpm_conflicts": [], "python_import": [], "python_map": {}, )"
        R"("so_requires": {}, "files": [], "core_paths": [], "require_pkg": [], "provide_pkg": [], )"
        R"("symbols": [], "shell_command": [], "rpm_recommends": [], "package_source": ""})");
}

// One list field under test: its key in the record, a call that feeds it texts, and whether its
// adder drops lines holding "(contains no files)"; only files does.
struct ListRuleCase {
    std::string field;
    std::function<void(PkgHarvestRecord&, const Texts&)> add;
    bool skips_no_files_line;
};

// Gives gtest the field name to print for a case in failure output.
void PrintTo(const ListRuleCase& rule, std::ostream* out) {
    *out << rule.field;
}

class ListRule : public testing::TestWithParam<ListRuleCase> {};

TEST_P(ListRule, StripsSkipsEmptyAndRepeatsAndKeepsFirstArrivalOrder) {
    const auto& rule = GetParam();
    PkgHarvestRecord record("pkg");
    // Trace: "  /usr/bin/b\t" strips to /usr/bin/b, the empty and blank texts are skipped,
    // /usr/bin/a is kept and the second /usr/bin/b is a repeat; the two no-files lines stay unless
    // the field skips them, and skipping both shows the phrase is matched anywhere in a line.
    rule.add(record, {"  /usr/bin/b\t", "", "   ", "/usr/bin/a", "/usr/bin/b",
                      "(contains no files)", "package x (contains no files) here"});
    // A second call still checks repeats against the first: "/usr/bin/a " strips to a text already
    // held and is dropped, while "\n/usr/bin/c" strips to a new one and goes last.
    rule.add(record, {"/usr/bin/a ", "\n/usr/bin/c"});

    Texts expected{"/usr/bin/b", "/usr/bin/a"};
    if (!rule.skips_no_files_line) {
        expected.insert(expected.end(),
                        {"(contains no files)", "package x (contains no files) here"});
    }
    expected.push_back("/usr/bin/c");
    EXPECT_EQ(texts_of(record.field(rule.field)), expected);
}

// The last argument names each instance after its field, so field keys must stay made of letters,
// digits and underscores as gtest requires for test names.
INSTANTIATE_TEST_SUITE_P(
    EveryListField, ListRule,
    testing::Values(
        ListRuleCase{"files", [](PkgHarvestRecord& r, const Texts& t) { r.add_files(t); }, true},
        ListRuleCase{"binpkg_offers",
                     [](PkgHarvestRecord& r, const Texts& t) { r.add_binpkg_offers(t); }, false},
        ListRuleCase{"rpm_conflicts",
                     [](PkgHarvestRecord& r, const Texts& t) { r.add_rpm_conflicts(t); }, false},
        ListRuleCase{"python_import",
                     [](PkgHarvestRecord& r, const Texts& t) { r.add_python_import(t); }, false},
        ListRuleCase{"shell_command",
                     [](PkgHarvestRecord& r, const Texts& t) { r.add_shell_command(t); }, false}),
    [](const auto& info) { return info.param.field; });

// The single-text overload takes the whole text as one name under the same strip, skip-empty and
// no-repeat rules, so one "requests" is left.
TEST(PkgHarvestRecord, PythonImportTakesOneTextAsOneName) {
    PkgHarvestRecord record("pkg");
    record.add_python_import("  requests ");
    record.add_python_import("");
    record.add_python_import("   ");
    record.add_python_import("requests");
    EXPECT_EQ(texts_of(record.python_import()), Texts{"requests"});
}

// 30000 paths go in twice, then a padded copy of the last one and one new path: every repeat is
// dropped, giving 30000 + 1 = 30001 entries in first-arrival order.
TEST(PkgHarvestRecord, ManyFilesKeepOrderAndDropRepeats) {
    PkgHarvestRecord record("big");
    Texts files;
    for (int i = 0; i < 30000; ++i) files.push_back("/usr/share/big/file" + std::to_string(i));
    record.add_files(files);
    record.add_files(files);
    record.add_files({" /usr/share/big/file29999 ", "/usr/share/big/extra"});
    ASSERT_EQ(record.files().size(), 30001u);
    EXPECT_EQ(record.files()[12345], "/usr/share/big/file12345");
    EXPECT_EQ(record.files().back(), "/usr/share/big/extra");
}

TEST(PkgHarvestRecord, RepeatTestFollowsFieldsReplacedOrChangedInPlace) {
    PkgHarvestRecord record("pkg");
    record.add_files({"/a", "/b"});
    // Replacing the list wholesale also resets the repeat check: /a counts as new again and /c as
    // already present, giving /c then /a.
    record.set_field("files", Json::array({"/c"}));
    record.add_files({"/a", "/c"});
    EXPECT_EQ(texts_of(record.files()), (Texts{"/c", "/a"}));

    // An edit through the mutable reference is seen too: once /c is renamed to /z, /c is new again
    // and /z is a repeat.
    record.mutable_field("files")[0] = "/z";
    record.add_files({"/c", "/z"});
    EXPECT_EQ(texts_of(record.files()), (Texts{"/z", "/a", "/c"}));

    // A copy keeps its own repeat state: what one record adds afterwards neither shows in the
    // other nor blocks it.
    PkgHarvestRecord copy = record;
    copy.add_files({"/a", "/d"});
    record.add_files({"/e"});
    EXPECT_EQ(texts_of(copy.files()), (Texts{"/z", "/a", "/c", "/d"}));
    EXPECT_EQ(texts_of(record.files()), (Texts{"/z", "/a", "/c", "/e"}));
}

TEST(PkgHarvestRecord, FirstPackageRecordedForARequireOrLibraryStays) {
    PkgHarvestRecord record("pkg");
    // Once a capability or library has a package, later calls for it change nothing, even a call
    // giving an empty package name.
    record.add_rpm_requires("libc.so.6()(64bit)", "glibc-2.34");
    record.add_rpm_requires("libc.so.6()(64bit)", "other-1.0");
    record.add_so_requires("libz.so.1", "zlib-1.2");
    record.add_so_requires("libz.so.1", "");
    EXPECT_EQ(runtime::dumps(record.rpm_requires()), R"x({"libc.so.6()(64bit)": "glibc-2.34"})x");
    EXPECT_EQ(runtime::dumps(record.so_requires()), R"({"libz.so.1": "zlib-1.2"})");
}

TEST(PkgHarvestRecord, PkgInfoIsReplacedWhole) {
    PkgHarvestRecord record("pkg");
    record.add_pkg_info(Json{{"Name", "bash"}, {"Version", "5.1"}});
    // The second call replaces the whole object rather than merging into it, so Version is gone.
    record.add_pkg_info(Json{{"Name", "bash"}});
    EXPECT_EQ(runtime::dumps(record.pkg_info()), R"({"Name": "bash"})");
}

TEST(PkgHarvestRecord, CollectRequirePkgGivesDistinctNonEmptyProvidersFromBothMaps) {
    PkgHarvestRecord record("pkg");
    // Collecting with both maps empty gives an empty list.
    record.collect_require_pkg();
    EXPECT_TRUE(record.require_pkg().empty());

    record.add_rpm_requires("libz.so.1()(64bit)", "zlib");
    record.add_rpm_requires("/bin/sh", "bash");
    record.add_rpm_requires("missing-capability", "");
    record.add_so_requires("libz.so.1", "zlib");
    // Providers come from both maps. The empty one is left out, and zlib, named in both maps,
    // appears once. The test sorts before comparing because it does not rely on the order.
    record.collect_require_pkg();
    auto got = texts_of(record.require_pkg());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Texts{"bash", "zlib"}));

    record.add_so_requires("libssl.so.3", "openssl-libs");
    // Collecting again after a new library adds only the new provider, with no repeats of the
    // earlier ones.
    record.collect_require_pkg();
    got = texts_of(record.require_pkg());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Texts{"bash", "openssl-libs", "zlib"}));
}

TEST(PkgHarvestRecord, ProvidePkgIsKeptOnceAndUnstripped) {
    PkgHarvestRecord record("pkg");
    // Unlike the list adders, provide_pkg neither strips nor skips empty names: " a" differs from
    // "a", and the empty name is kept once.
    for (const char* name : {"a", "a", "", " a", ""}) record.add_provide_pkg(name);
    EXPECT_EQ(texts_of(record.provide_pkg()), (Texts{"a", "", " a"}));
}

TEST(PkgHarvestRecord, PythonMapKeepsTheLastModuleWithPackageFirst) {
    PkgHarvestRecord record("pkg");
    record.add_python_map("yaml", "python3.6", "python3-pyyaml-3.12");
    record.add_python_map("six", "python3.6", "python3-six-1.11");
    // The later entry for yaml replaces its value but keeps yaml's place before six, and each
    // value lists rpm_name before python_version.
    record.add_python_map("yaml", "python3.9", "python39-pyyaml-5.4");
    EXPECT_EQ(runtime::dumps(record.python_map()),
              R"({"yaml": {"rpm_name": "python39-pyyaml-5.4", "python_version": "python3.9"}, )"
              R"("six": {"rpm_name": "python3-six-1.11", "python_version": "python3.6"}})");
}

TEST(PkgHarvestRecord, EverySymbolsCallAppendsAnEntry) {
    PkgHarvestRecord record("pkg");
    record.add_symbols("/opt/app/bin/app", Texts{"malloc"}, Texts{"libc.so.6"});
    // Identical calls are not merged: each call adds one entry holding the path, the symbols and
    // the library list under fixed keys.
    record.add_symbols("/opt/app/bin/app", Texts{"malloc"}, Texts{"libc.so.6"});
    ASSERT_EQ(record.symbols().size(), 2u);
    EXPECT_EQ(
        runtime::dumps(record.symbols()[1]),
        R"({"elf_name": "/opt/app/bin/app", "elf_symbol": ["malloc"], "require_so": ["libc.so.6"]})");
}

TEST(PkgHarvestRecord, HoldsADestinationPackageWithOtherShapes) {
    PkgHarvestRecord record("bash-5.1.8-9.kz2203.aarch64.rpm");
    const Json triple = {
        {"epoch", Json::array()}, {"version", {"5", "1", "8"}}, {"release", {"9"}}};
    // set_field accepts any JSON shape, here an object with a number and nested lists in place of
    // the defaults.
    record.set_field("pkg_info", Json{{"name", "bash"}, {"size_package", 1800000}});
    record.set_field("binpkg_offers", Json::array({Json::array({"bash", triple})}));
    record.set_field("rpm_requires", Json::array({Json::array({"/bin/sh", "", triple})}));
    record.add_files({"/usr/bin/bash", "/usr/bin/bash"});

    // mutable_field returns a reference into the record, so this nested push is visible through
    // binpkg_offers.
    record.mutable_field("binpkg_offers")[0][1]["epoch"].push_back("0");
    EXPECT_EQ(record.binpkg_offers()[0][1]["epoch"], Json::array({"0"}));
    EXPECT_EQ(record.pkg_info()["size_package"], 1800000);
    // add_files still drops the repeat after other fields took new shapes.
    EXPECT_EQ(texts_of(record.files()), Texts{"/usr/bin/bash"});
    EXPECT_TRUE(record.rpm_requires().is_array());
}

TEST(PkgHarvestRecord, ReadingAnAbsentFieldNamesIt) {
    PkgHarvestRecord record("pkg");
    try {
        // Reading an unknown field throws KeyError, and its message is the name in single quotes.
        record.field("no_such_field");
        FAIL() << "expected KeyError";
    } catch (const runtime::KeyError& error) {
        EXPECT_STREQ(error.what(), "'no_such_field'");
    }
    // set_field on an unknown name adds it as the last key of to_json.
    record.set_field("extra", 1);
    EXPECT_EQ(record.to_json().back(), 1);
}

}  // namespace
}  // namespace vorn::pkg_harvest_record
