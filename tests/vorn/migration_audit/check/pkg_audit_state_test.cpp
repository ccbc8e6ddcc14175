// The audit object before it runs: options, output paths, the user's package lists, and
// the version arithmetic every later step relies on.
#include <gtest/gtest.h>

#include "pkg_audit_world.hpp"
#include "testkit/testkit.hpp"
#include "vorn/migration_audit/check/pkg_audit.hpp"
#include "vorn/migration_audit/check/pkg_audit/rich_dependency.hpp"
#include "vorn/migration_audit/tool/configs.hpp"

namespace vorn::pkg_audit {
namespace {

using pkg_audit_test::source_records;
using pkg_audit_test::SourcePackage;

// A default audit has no job id, so each output directory is the configured base plus the
// separator and nothing after it; in the next test the uuid follows that separator.
TEST(PkgAuditState, NoOptionsGiveEmptyStateAndPathsEndingInTheSeparator) {
    PkgAudit audit;
    EXPECT_EQ(audit.repo_sources, "");
    EXPECT_EQ(audit.job_id, "");
    EXPECT_EQ(audit.src_base_info, nullptr);
    EXPECT_TRUE(audit.reserve_packages.empty());
    EXPECT_TRUE(audit.business_packages.empty());
    EXPECT_TRUE(audit.src_reserved_path.empty());
    EXPECT_EQ(audit.arch, (std::vector<std::string>{"x86_64", "noarch"}));
    EXPECT_EQ(audit.output_path, configs::OUTPUT_DIR + "/migration-audit/");
    EXPECT_EQ(audit.output_debug_path, configs::OUTPUT_DIR + "/migration-audit-debug/");
    EXPECT_TRUE(audit.src_collect_results().empty());
}

// The given arch takes the first slot and "noarch" the second; an empty arch stays as an empty
// entry rather than being dropped.
TEST(PkgAuditState, JobIdAndArchitectureComeFromTheOptions) {
    harvest_kind_record::HarvestKindRecord base;
    PkgAudit audit({.src_base_info = &base, .arch = "aarch64"});
    EXPECT_EQ(audit.job_id, base.uuid());
    EXPECT_EQ(audit.output_path, configs::OUTPUT_DIR + "/migration-audit/" + base.uuid());
    EXPECT_EQ(audit.arch, (std::vector<std::string>{"aarch64", "noarch"}));
    PkgAudit empty_arch({.arch = ""});
    EXPECT_EQ(empty_arch.arch, (std::vector<std::string>{"", "noarch"}));
}

// Items are trimmed and empty ones skipped. "bash" and "bash-4.4.20-4.el8" both resolve to the
// installed "bash-4.4.20-4.el8.x86_64", kept once; "tool-1:2.0-3" matches without its epoch;
// "libs-1.0-1.x86_64.rpm" loses ".rpm". Items starting "/" or "./" from both lists go to the
// reserved paths in order, and "missing" matches no source package and only logs a warning.
TEST(PkgAuditState, UserListsBecomeInstalledNamesAndReservedPaths) {
    const auto records = source_records({
        {.name = "bash", .version = "4.4.20", .release = "4.el8"},
        {.name = "tool", .version = "2.0", .release = "3", .epoch = "1"},
        {.name = "libs"},
    });
    testkit::LogCapture log;
    PkgAudit audit({.src_collect_results = &records,
                    .reserve_packages = " bash , bash-4.4.20-4.el8 ,, /opt/app, ./run ,missing ,",
                    .business_packages = "tool-1:2.0-3, libs-1.0-1.x86_64.rpm, /srv/biz"});
    EXPECT_EQ(audit.reserve_packages, (std::vector<std::string>{"bash-4.4.20-4.el8.x86_64"}));
    EXPECT_EQ(audit.business_packages,
              (std::vector<std::string>{"tool-2.0-3.x86_64", "libs-1.0-1.x86_64"}));
    EXPECT_EQ(audit.src_reserved_path.items(),
              (std::vector<std::string>{"/opt/app", "./run", "/srv/biz"}));
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"can not find software missing in source packages"}));
}

// Whitespace and empty items between commas produce nothing and log nothing, unlike an unknown
// name.
TEST(PkgAuditState, BlankAndCommaOnlyListsAreEmptyWithoutWarnings) {
    testkit::LogCapture log;
    PkgAudit audit({.reserve_packages = "  ", .business_packages = " , ,, "});
    EXPECT_TRUE(audit.reserve_packages.empty());
    EXPECT_TRUE(audit.business_packages.empty());
    EXPECT_TRUE(log.messages().empty());
}

// Parts go in as epoch, version, release, the order VersionMap takes them.
VersionMap evr(VersionParts epoch, VersionParts version, VersionParts release) {
    return {std::move(epoch), std::move(version), std::move(release)};
}

TEST(PkgAuditVersions, SplittingAndParsing) {
    // An absent or blank epoch gives no parts, a padded one is trimmed, and "0" stays a part here;
    // it is cleared only when versions are compared.
    EXPECT_EQ(PkgAudit::_split_epoch(std::nullopt), VersionParts{});
    EXPECT_EQ(PkgAudit::_split_epoch("  "), VersionParts{});
    EXPECT_EQ(PkgAudit::_split_epoch(" 2 "), VersionParts{"2"});
    EXPECT_EQ(PkgAudit::_split_epoch("0"), VersionParts{"0"});
    PkgAudit audit;
    // "1.0" gives just {"1"}, so the trailing zero segment does not survive splitting; digits and
    // letters split apart, "2.3a1" giving four parts.
    EXPECT_EQ(audit._split_version("1.0"), VersionParts{"1"});
    EXPECT_EQ(audit._split_version("2.3a1"), (VersionParts{"2", "3", "a", "1"}));
    EXPECT_EQ(audit._split_version(std::nullopt), VersionParts{});
    // Name, symbol and version are separated by spaces, and the hyphen starts the release. Without
    // spaces, as in "foo>=1", the whole text is the name and the symbol is empty.
    const RequireTriple glibc = audit._parse_require("glibc >= 2.28-42.el8");
    EXPECT_EQ(glibc.name, "glibc");
    EXPECT_EQ(glibc.symbol, ">=");
    EXPECT_EQ(*glibc.version, evr({}, {"2", "28"}, {"42", "el", "8"}));
    const RequireTriple glued = audit._parse_require("foo>=1");
    EXPECT_EQ(glued.name, "foo>=1");
    EXPECT_EQ(glued.symbol, "");
}

TEST(PkgAuditVersions, ComparisonNormalisesBothTriplesInPlace) {
    struct Case {
        VersionMap target;
        std::string symbol;
        VersionMap src;
        bool expected;
    };
    // In order: epoch "0" equals none; epoch 1 beats none whatever the version; "10" beats "9" as
    // a number; a letter segment sorts below a digit one; more segments win when the shared ones
    // tie; a release on one side only is ignored.
    const std::vector<Case> cases = {
        {evr({"0"}, {"1"}, {}), "=", evr({}, {"1"}, {}), true},
        {evr({"1"}, {"1"}, {}), ">", evr({}, {"9"}, {}), true},
        {evr({}, {"1", "10"}, {}), ">", evr({}, {"1", "9"}, {}), true},
        {evr({}, {"1", "a"}, {}), "<", evr({}, {"1", "1"}, {}), true},
        {evr({}, {"1", "0", "a"}, {}), ">", evr({}, {"1"}, {}), true},
        {evr({}, {"2"}, {"1"}), "=", evr({}, {"2"}, {}), true},
        {evr({}, {"2"}, {"1"}), "!=", evr({}, {"3"}, {"1"}), false},
        // Without any version there is nothing to rule a match out, as in RPM.
        {evr({}, {}, {}), ">=", evr({}, {}, {}), true},
        {evr({}, {}, {}), "  ", evr({}, {}, {}), true},
    };
    for (auto c : cases)
        EXPECT_EQ(PkgAudit::_compare_version(c.target, c.symbol, c.src), c.expected)
            << c.symbol << " " << c.target.to_json().dump() << " " << c.src.to_json().dump();

    // Comparing 0:2-1 with 0:2 rewrites both arguments: the zero epochs are cleared and, as src
    // has no release, target's release "1" is cleared too.
    VersionMap target = evr({"0"}, {"2"}, {"1"});
    VersionMap src = evr({"0"}, {"2"}, {});
    EXPECT_TRUE(PkgAudit::_compare_version(target, "=", src));
    EXPECT_EQ(target, evr({}, {"2"}, {}));
    EXPECT_EQ(src, evr({}, {"2"}, {}));
    // The parts are normalised, but no verdict depends on an earlier comparison: the
    // release cleared by a release-less require still counts against the next one.
    PkgAudit audit;
    const RequireTriple provided = audit._parse_require("libc6 = 2.36-9");
    const RequireTriple loose = audit._parse_require("libc6 >= 2.30");
    const RequireTriple below = audit._parse_require("libc6 < 2.36-5");
    const RequireTriple zero = audit._parse_require("libc6 > 2.36-0");
    // After this call provided shows an empty release, yet the next two calls still judge it as
    // 2.36-9: not below 2.36-5 and above 2.36-0.
    EXPECT_TRUE(PkgAudit::_compare_version(*provided.version, ">=", *loose.version));
    EXPECT_TRUE(provided.version->release.empty());
    EXPECT_FALSE(PkgAudit::_compare_version(*provided.version, "<", *below.version));
    EXPECT_TRUE(PkgAudit::_compare_version(*provided.version, ">", *zero.version));
    // Against an all-empty side the result is true and nothing is rewritten, untouched keeping its
    // zero epoch and its release.
    VersionMap untouched = evr({"0"}, {"2"}, {"1"});
    VersionMap other = evr({}, {}, {});
    EXPECT_TRUE(PkgAudit::_compare_version(untouched, "", other));
    EXPECT_EQ(untouched, evr({"0"}, {"2"}, {"1"}));
}

TEST(PkgAuditVersions, RequireComparisonsPutTheProvidedVersionFirst) {
    PkgAudit audit;
    VersionMap low = evr({}, {"1"}, {});
    VersionMap high = evr({}, {"2"}, {});
    VersionMap middle = evr({}, {"1", "5"}, {});
    // Each require version pairs with the symbol at its index, and the last argument is the
    // provided version: 1.5 >= 1 and 1.5 < 2 hold, 2 < 2 fails, and empty lists are met.
    EXPECT_TRUE(audit._compare_db_result({&low, &high}, {">=", "<"}, middle));
    VersionMap top = evr({}, {"2"}, {});
    EXPECT_FALSE(audit._compare_db_result({&low, &high}, {">=", "<"}, top));
    EXPECT_TRUE(audit._compare_db_result(std::vector<VersionMap*>{}, {}, top));

    VersionMap required = evr({}, {"1", "2"}, {});
    VersionMap newer = evr({}, {"1", "3"}, {});
    VersionMap older = evr({}, {"1", "1"}, {});
    // A require written as a path meets a provide named by its last component when there is no
    // symbol to check; different names fail.
    EXPECT_TRUE(audit._compare_name_and_version({.require_name = "/usr/lib64/libfoo.so.1",
                                                 .provide_name = "libfoo.so.1",
                                                 .require_symbol = ""}));
    EXPECT_FALSE(audit._compare_name_and_version(
        {.require_name = "libfoo.so.1", .provide_name = "libbar.so.1", .require_symbol = ""}));
    // With a symbol the provided version is tested against the required one: 1.3 >= 1.2 holds, 1.1
    // >= 1.2 does not.
    EXPECT_TRUE(audit._compare_name_and_version({.require_name = "foo",
                                                 .provide_name = "foo",
                                                 .require_symbol = ">=",
                                                 .require_version = &required,
                                                 .provide_version = &newer}));
    EXPECT_FALSE(audit._compare_name_and_version({.require_name = "foo",
                                                  .provide_name = "foo",
                                                  .require_symbol = ">=",
                                                  .require_version = &required,
                                                  .provide_version = &older}));
}

TEST(PkgAuditVersions, RenderingRebuildsTheTextFromSegments) {
    // Parts are joined with "." and the epoch and release keep their ":" and "-". An all-empty
    // version drops the symbol too, a lone epoch or release keeps its separator, and an empty
    // symbol still leaves both spaces.
    EXPECT_EQ(PkgAudit::_merge_name_symbol_and_version("foo", ">=", evr({"1"}, {"2", "3"}, {"4"})),
              "foo >= 1:2.3-4");
    EXPECT_EQ(PkgAudit::_merge_name_symbol_and_version("foo", ">=", evr({}, {}, {})), "foo");
    EXPECT_EQ(PkgAudit::_merge_name_symbol_and_version("foo", ">=", evr({"1"}, {}, {})),
              "foo >= 1:");
    EXPECT_EQ(PkgAudit::_merge_name_symbol_and_version("foo", ">=", evr({}, {}, {"5"})),
              "foo >= -5");
    EXPECT_EQ(PkgAudit::_merge_name_symbol_and_version("foo", "", evr({}, {"1"}, {})), "foo  1");
    // A triple read from text is shown as the package wrote it, an epoch 0 left out.
    PkgAudit audit;
    // Round trips keep "~" and "^" as written, while a written "0:" epoch is left out.
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"libicu72 >= 72.1~rc-1", "libicu72 >= 72.1~rc-1"},
             {"dmsetup >= 2:1.02.185-2.nv1~", "dmsetup >= 2:1.02.185-2.nv1~"},
             {"libc6 > 0:2.36-0", "libc6 > 2.36-0"},
             {"foo = 1.0^git1", "foo = 1.0^git1"},
         }) {
        const RequireTriple require = audit._parse_require(text);
        EXPECT_EQ(PkgAudit::_merge_name_symbol_and_version(require.name, require.symbol,
                                                           *require.version),
                  shown);
    }
}

TEST(PkgAuditVersions, ShortNamesOfPackageFiles) {
    // Version, release, arch and ".rpm" are removed while hyphens inside the name stay; "foo-1.0"
    // and "foo" come back unchanged.
    EXPECT_EQ(PkgAudit::_get_package_short_name("bash-4.4.20-4.el8.x86_64.rpm"), "bash");
    EXPECT_EQ(PkgAudit::_get_package_short_name("glibc-langpack-en-2.28-42.el8.x86_64.rpm"),
              "glibc-langpack-en");
    EXPECT_EQ(PkgAudit::_get_package_short_name("foo-1.0"), "foo-1.0");
    EXPECT_EQ(PkgAudit::_get_package_short_name("foo"), "foo");
}

TEST(PkgAuditIndexes, SourceProvidesFilesAndReservedSummary) {
    const auto records = source_records({
        {.name = "a", .files = {"/usr/bin/a"}, .provides = {"a = 1.0-1", "/usr/sbin/tool", "cap"}},
        {.name = "b", .files = {"/usr/bin/b"}, .provides = {"cap"}},
    });
    testkit::LogCapture log;
    PkgAudit audit({.src_collect_results = &records});
    // "ghost" is not among the records, so it is logged and skipped while the rest are indexed.
    // The path provide "/usr/sbin/tool" is indexed under "tool"; entries under one name keep the
    // input list's order; an unversioned provide holds an empty VersionMap, while "a = 1.0-1"
    // holds version {1} and release {1}.
    ProvidesIndex index =
        audit._collect_package_provides({"a-1.0-1.x86_64", "ghost", "b-1.0-1.x86_64"});
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"collect provides error in source for ghost"}));
    ASSERT_NE(index.find("tool"), nullptr);
    const auto& cap = index.at("cap");
    ASSERT_EQ(cap.size(), 2u);
    EXPECT_EQ(cap[0].pkg_name, "a-1.0-1.x86_64");
    EXPECT_EQ(cap[1].pkg_name, "b-1.0-1.x86_64");
    EXPECT_EQ(*cap[0].version, VersionMap{});
    EXPECT_EQ(*index.at("a")[0].version, evr({}, {"1"}, {"1"}));

    // Only the listed packages' files are held and whole paths match: "/usr/bin" is a prefix of a
    // stored path but not stored, and b is not listed.
    Trie trie = audit._collect_files({"a-1.0-1.x86_64", "nothing"});
    EXPECT_TRUE(trie.search("/usr/bin/a"));
    EXPECT_FALSE(trie.search("/usr/bin"));
    EXPECT_FALSE(trie.search("/usr/bin/b"));

    // A package in require_missing is marked for deletion unless it is also an application
    // package; neither case moves the summary off SUCCESS.
    audit.require_missing.push_back("a-1.0-1.x86_64");
    audit._check_reserved_summary("a-1.0-1.x86_64", records.at("a-1.0-1.x86_64"));
    EXPECT_TRUE(audit.src_delete_pkg.contains("a-1.0-1.x86_64"));
    audit.require_missing.push_back("b-1.0-1.x86_64");
    audit.application_packages.push_back("b-1.0-1.x86_64");
    audit._check_reserved_summary("b-1.0-1.x86_64", records.at("b-1.0-1.x86_64"));
    EXPECT_FALSE(audit.src_delete_pkg.contains("b-1.0-1.x86_64"));
    EXPECT_EQ(audit.check_result.summary.result, AuditVerdictRecord::SUCCESS);
}

TEST(PkgAuditIndexes, LayeredProvidesAnswerBaseFirstAndLeaveTheBaseAlone) {
    // ProvidesIndex::over gives a layer that reads through to base and adds only to itself.
    ProvidesIndex base;
    base.add("cap", {make_evr(evr({}, {"1"}, {})), "old-1"});
    ProvidesIndex layer = ProvidesIndex::over(base);
    layer.add("cap", {make_evr(evr({}, {"2"}, {})), "new-2"});
    layer.add("fresh", {make_evr(VersionMap{}), "new-2"});
    std::vector<std::string> visited;
    const auto visit_all = [&](const ProvideEntry& entry) {
        visited.push_back(entry.pkg_name);
        return false;
    };
    // first_of visits the base's entries before the layer's and returns the first the predicate
    // accepts, or nullptr if none; this visitor refuses all, so both are seen, old-1 first.
    EXPECT_EQ(layer.first_of("cap", visit_all), nullptr);
    EXPECT_EQ(visited, (std::vector<std::string>{"old-1", "new-2"}));
    const auto any = [](const ProvideEntry&) { return true; };
    EXPECT_EQ(layer.first_of("cap", any)->pkg_name, "old-1");
    EXPECT_EQ(layer.first_of("fresh", any)->pkg_name, "new-2");
    // A layer over a layer sees both below it.
    ProvidesIndex top = ProvidesIndex::over(layer);
    EXPECT_EQ(top.first_of("fresh", any)->pkg_name, "new-2");
    // base still has one name with one entry and cannot see "fresh": adding to the layer did not
    // write into it.
    EXPECT_EQ(base.size(), 1u);
    EXPECT_EQ(base.at("cap").size(), 1u);
    EXPECT_EQ(base.first_of("fresh", any), nullptr);
}

// nested(2) gives "((a))".
std::string nested(int depth, const std::string& core = "a") {
    return std::string(depth, '(') + core + std::string(depth, ')');
}

TEST(PkgAuditRequires, RichDependenciesParseUpToADepthLimit) {
    using Kind = RichDependency::Kind;
    struct Case {
        std::string text;
        std::optional<Kind> kind;  // none: refused
        std::size_t parts = 0;
    };
    // "perl(Foo::Bar)" keeps its brackets as part of the name; "and" takes three operands, a
    // bracketed group counting as one; "if ... else" has three parts; 64 bare levels around "a"
    // parse to Simple. Mixed "or" and "and" without brackets, a chained "if", a missing operand,
    // two operands with no operator and an unbalanced bracket give nullopt.
    for (const Case& c : std::vector<Case>{
             {"(perl(Foo::Bar) >= 1.0 or b)", Kind::Or, 2},
             {"(a >= 1.0 with a < 2.0)", Kind::With, 2},
             {"(a if b else c)", Kind::If, 3},
             {"((a or b) and (c with d) and e)", Kind::And, 3},
             {nested(64), Kind::Simple},
             {"(a or b and c)", std::nullopt},
             {"(a if b if c)", std::nullopt},
             {"(a or )", std::nullopt},
             {"((a or b) c)", std::nullopt},
             {"(a or (b)", std::nullopt},
         }) {
        const auto dep = RichDependency::parse(c.text);
        ASSERT_EQ(dep.has_value(), c.kind.has_value()) << c.text;
        if (!dep) continue;
        EXPECT_EQ(dep->kind, *c.kind) << c.text;
        EXPECT_EQ(dep->parts.size(), c.parts) << c.text;
    }
    EXPECT_EQ(RichDependency::parse("(perl(Foo) >= 1.0 or b)")->parts[0].text, "perl(Foo) >= 1.0");
    // One level past 64 throws instead of giving nullopt, and so does a deep group inside an
    // operand: "(a or " plus 70 levels makes 71.
    EXPECT_THROW(RichDependency::parse(nested(65)), RichDependencyTooDeep);
    // A crafted require of many thousand brackets is refused at once, not copied level by
    // level.
    EXPECT_THROW(RichDependency::parse(nested(100000)), RichDependencyTooDeep);
    EXPECT_THROW(RichDependency::parse("(a or " + nested(70, "b") + ")"), RichDependencyTooDeep);

    // In the audit the refusal names the package whose require it is.
    PkgAudit audit;
    ProvidesIndex index;
    // Inside the audit the depth error reaches the caller as BaseCustomException whose message
    // contains the package name passed in.
    try {
        audit._check_requires_in_provides(audit._parse_require(nested(30000)), index,
                                          "evil-1.0-1.noarch.rpm");
        ADD_FAILURE() << "a require nested 30000 deep was judged";
    } catch (const BaseCustomException& error) {
        EXPECT_NE(std::string(error.what()).find("evil-1.0-1.noarch.rpm"), std::string::npos)
            << error.what();
    }
}

TEST(PkgAuditRequires, ProvidesIndexJudgesRichRequiresAndRecordsReasons) {
    // a provides A at 1.5, b provides B and perl, e provides E at 2.0 and F; nobody provides C or
    // D.
    const auto records = source_records({
        {.name = "a", .provides = {"A = 1.5"}},
        {.name = "b", .provides = {"B", "perl"}},
        {.name = "e", .provides = {"E = 2.0", "F"}},
    });
    PkgAudit audit({.src_collect_results = &records});
    ProvidesIndex index =
        audit._collect_package_provides({"a-1.0-1.x86_64", "b-1.0-1.x86_64", "e-1.0-1.x86_64"});
    // This file meets "/usr/bin/held" directly, while "/usr/bin/perl" is met by b's provide
    // "perl".
    audit.files.add(std::string("/usr/bin/held"));
    struct Case {
        std::string require;
        bool met;
    };
    // "if" needs its consequent only when the condition is provided, "unless" only when it is not:
    // B is provided, so (C if B else A) needs C and fails, while D is not, so (C if D else A)
    // needs A. (E without F) fails because e gives both, while in ((E or A) without F) a gives A
    // without F. The chained "if" is refused and so unmet.
    const std::vector<Case> cases = {
        {"/usr/bin/held", true},
        {"/usr/bin/perl", true},
        {"A >= 2.0", false},
        {"(A or C)", true},
        {"(A with C)", false},
        {"(A and B)", true},
        {"(A and C)", false},
        {"(C if D)", true},
        {"(A if B)", true},
        {"(C if B)", false},
        {"(C unless B)", true},
        {"(C unless D)", false},
        {"(A without B)", true},
        {"(A without D)", true},
        {"(C if B else A)", false},
        {"(C if D else A)", true},
        {"(A >= 1 or C)", true},
        {"(A or (B with C))", true},
        {"((A or B) with C)", false},
        {"(A if B if C)", false},
        // "with" and "without" want one package for the whole: A and B come from two.
        {"(A with B)", false},
        {"(E with F)", true},
        {"(E >= 1 with E < 3)", true},
        {"(E >= 1 with E < 2)", false},
        {"(E without F)", false},
        {"((E or A) without F)", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audit._check_requires_in_provides(audit._parse_require(c.require), index, "req"),
                  c.met)
            << c.require;
    // One reason per provide that met a part, each recorded once.
    const auto& reasons = audit.extract_package_info.at("req");
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(std::get<std::string>(reasons.front().front()), "b-1.0-1.x86_64");
    NameSet pulled;
    // The lookup returns the key under which a was recorded as a provider and adds that key to
    // pulled; an unknown package gives "".
    EXPECT_EQ(audit._check_extract_package_info("a-1.0-1.x86_64", pulled), "req");
    EXPECT_TRUE(pulled.contains("req"));
    EXPECT_EQ(audit._check_extract_package_info("nobody", pulled), "");
}

TEST(PkgAuditRequires, WalkFromAnExtraPackageEndsOnACycle) {
    PkgAudit audit;
    // e and f are extra installs; f's reason names e and u's names f, and the repeated reason for
    // f is kept once.
    audit.check_result.add_dest_extra_install_pkg("e");
    audit.check_result.add_dest_extra_install_pkg("f");
    audit._add_extract_install_package_reason("f", {std::string("e"), std::string("x")});
    audit._add_extract_install_package_reason("f", {std::string("e"), std::string("x")});
    audit._add_extract_install_package_reason("u", {std::string("f"), std::string("y")});
    EXPECT_EQ(audit.extract_package_info.at("f").size(), 1u);
    // The walk from e collects what e pulls in, f directly and u through f; nothing is pulled in
    // by u, so its walk is empty.
    EXPECT_EQ(audit._collect_require_packages("e").items(), (std::vector<std::string>{"f", "u"}));
    EXPECT_TRUE(audit._collect_require_packages("u").empty());
    audit._add_extract_install_package_reason("e", {std::string("f"), std::string("z")});
    PkgAudit cyclic;
    cyclic.check_result.add_dest_extra_install_pkg("e");
    cyclic.check_result.add_dest_extra_install_pkg("f");
    cyclic._add_extract_install_package_reason("f", {std::string("e"), std::string("x")});
    cyclic._add_extract_install_package_reason("e", {std::string("f"), std::string("z")});
    // With e and f pulling in each other, the walk from e reaches f, then e once, and stops rather
    // than looping.
    EXPECT_EQ(cyclic._collect_require_packages("e").items(), (std::vector<std::string>{"f", "e"}));
}

// Each reason once under its key, in the order first recorded, also in lists far longer
// than a scan could serve; equal means equal as the triples stand now, so a reason whose
// triple a comparison has since normalised (its release cleared) meets its normalised
// twin.
TEST(PkgAuditRequires, ReasonsAreKeptOnceInTheOrderFirstRecorded) {
    PkgAudit audit;
    const RequireTriple glibc = audit._parse_require("glibc >= 2.17-1");
    const RequireTriple glibc_written_plain = audit._parse_require("glibc >= 2.17");
    const RequireTriple other_op = audit._parse_require("glibc > 2.17-1");
    const std::string db = "/var/cache/dest/primary.sqlite";
    // Of these nine, the third and the last repeat earlier "app" reasons and are dropped, and the
    // "lib" one has its own list. A different symbol, index, database or release ("2.17" against
    // "2.17-1") makes a reason new, as does a shorter tuple sharing the first elements.
    const std::vector<std::pair<std::string, ReasonTuple>> recordings = {
        {"app", {std::string("glibc-2.17.rpm"), glibc, std::int64_t{7}, db}},
        {"app", {std::string("glibc-2.17.rpm"), glibc}},
        {"app", {std::string("glibc-2.17.rpm"), glibc, std::int64_t{7}, db}},  // again
        {"app", {std::string("glibc-2.17.rpm"), other_op, std::int64_t{7}, db}},
        {"app", {std::string("glibc-2.17.rpm"), glibc, std::int64_t{8}, db}},
        {"lib", {std::string("glibc-2.17.rpm"), glibc}},  // another key
        {"app", {std::string("glibc-2.17.rpm"), glibc_written_plain}},
        {"app", {std::string(""), std::string("supplements"), std::int64_t{0}, db}},
        {"app", {std::string("glibc-2.17.rpm"), glibc}},  // again
    };
    for (const auto& [key, reason] : recordings)
        audit._add_extract_install_package_reason(key, reason);
    const auto dumped = [&](const std::string& key) {
        std::vector<std::string> texts;
        for (const auto& reason : audit.extract_package_info.at(key))
            texts.push_back(reason_json(reason).dump());
        return texts;
    };
    // A reason dumps as an array of its elements, the triple as [name, symbol, {epoch, version,
    // release}].
    const std::string triple =
        R"(["glibc",">=",{"epoch":[],"version":["2","17"],"release":["1"]}])";
    const std::string plain = R"(["glibc",">=",{"epoch":[],"version":["2","17"],"release":[]}])";
    const std::string greater =
        R"(["glibc",">",{"epoch":[],"version":["2","17"],"release":["1"]}])";
    const std::string at = ",7,\"" + db + "\"]";
    EXPECT_EQ(
        dumped("app"),
        (std::vector<std::string>{
            "[\"glibc-2.17.rpm\"," + triple + at, "[\"glibc-2.17.rpm\"," + triple + "]",
            "[\"glibc-2.17.rpm\"," + greater + at,
            "[\"glibc-2.17.rpm\"," + triple + ",8,\"" + db + "\"]",
            "[\"glibc-2.17.rpm\"," + plain + "]", "[\"\",\"supplements\",0,\"" + db + "\"]"}));
    EXPECT_EQ(dumped("lib"), (std::vector<std::string>{"[\"glibc-2.17.rpm\"," + triple + "]"}));

    // A comparison against a release-less require normalises the held triple in place:
    // (glibc-2.17.rpm, glibc) now equals (glibc-2.17.rpm, glibc_written_plain).
    EXPECT_TRUE(PkgAudit::_compare_version(*glibc.version, ">=", *glibc_written_plain.version));
    const std::size_t before = audit.extract_package_info.at("app").size();
    audit._add_extract_install_package_reason(
        "app", {std::string("glibc-2.17.rpm"), audit._parse_require("glibc >= 2.17")});
    EXPECT_EQ(audit.extract_package_info.at("app").size(), before);

    // A list set from outside is what the next recording is tested against.
    audit.extract_package_info.insert_or_assign("lib", {{std::string("zlib.rpm")}});
    audit._add_extract_install_package_reason("lib", {std::string("zlib.rpm")});
    audit._add_extract_install_package_reason("lib", {std::string("glibc-2.17.rpm"), glibc});
    EXPECT_EQ(dumped("lib"),
              (std::vector<std::string>{"[\"zlib.rpm\"]", "[\"glibc-2.17.rpm\"," + plain + "]"}));

    // Thousands of requires of one package, each met twice, interleaved with a second key.
    PkgAudit large;
    std::vector<RequireTriple> requires_;
    // i % 5000 picks the capability and i / 5000 (0 to 3) the minor version, so all 20000 triples
    // differ; i = 5001 gives "cap1 >= 1.1".
    for (int i = 0; i < 20000; ++i)
        requires_.push_back(large._parse_require("cap" + std::to_string(i % 5000) + " >= 1." +
                                                 std::to_string(i / 5000)));
    // The second pass repeats every reason. big keeps its 20000 in first-recorded order, and small
    // gets i = 0, 7, ..., 19999, which is 2857 + 1 = 2858.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 20000; ++i) {
            large._add_extract_install_package_reason("big", {std::string("p.rpm"), requires_[i]});
            if (i % 7 == 0)
                large._add_extract_install_package_reason("small",
                                                          {std::string("p.rpm"), requires_[i]});
        }
    const auto& big = large.extract_package_info.at("big");
    ASSERT_EQ(big.size(), 20000u);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(std::get<RequireTriple>(big[i][1]), requires_[i]) << i;
    EXPECT_EQ(large.extract_package_info.at("small").size(), 20000u / 7 + 1);
    // "big" is the first key in extract_package_info.
    EXPECT_EQ(large.extract_package_info.begin()->first, "big");
}

}  // namespace
}  // namespace vorn::pkg_audit
