/*
 * Checks two static helpers of RootScanner row by row. One cuts an RPM file name down to its
 * package name. The other strips HTML markup and JVM descriptor syntax from a method signature.
 * Each row streams its input into the failure message, so a failing row names itself.
 */
#include "vorn/migration_audit/pkg_scan/analysers/root_scanner.hpp"

#include <gtest/gtest.h>

#include "vorn/runtime/errors.hpp"

namespace vorn::root_scanner {
namespace {

TEST(RootScanner, PackageNameIsEverythingBeforeTheSecondToLastDash) {
    // Both parts after the name must be non-empty, so "a--b", "-1-2" and "a-b-" come back whole,
    // as does text with fewer than two dashes. For text with several lines, the name is cut from
    // the first line.
    const std::pair<std::string, std::string> cases[] = {
        {"bash-5.1.8-6.el9.x86_64", "bash"},
        {"glibc-common-2.34-60.el9", "glibc-common"},
        {"a-b-c-d", "a-b"},
        {"foo-1.0", "foo-1.0"},
        {"foo", "foo"},
        {"", ""},
        {"-1-2", "-1-2"},
        {"a--b", "a--b"},
        {"a-b-", "a-b-"},
        {"a-b-c\nx-y-z-w", "a"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(RootScanner::get_rpm_package_name(text), name) << text;
}

// Bold tags and &#160; go, slash paths become dotted, and descriptors lose their L prefix,
// semicolon and return letter, as "MyLjava )If" shows.
TEST(RootScanner, RemoveHtmlLabelCleansMarkupAndDescriptors) {
    const std::pair<std::string, std::string> cases[] = {
        {"int size()", "int size()"},
        {"public static <span class=\"n\"><b>String</b> valueOf(char[] data)&#160;</span>",
         "public static String valueOf(char[] data) "},
        {"<b>java/util/List</b> of(Ljava/lang/Object;)", "java.util.List of(java.lang.Object)"},
        {"java/lang/String.indexOf:(Ljava/lang/String;)I",
         "java.lang.String.indexOf(java.lang.String)"},
        {"<span><b> void </b> run()&#160;</span> (deprecated)", " void run()  (deprecated)"},
        {"x <span class=\"a\"><b>int</b>&#160;</span>", "x int "},
        {"<b>a</b> and <b>b</b>", "a and b"},
        {"keep </b> alone", "keep </b> alone"},
        {"a1/b/c", "a1/b.c"},
        {"MyLjava )If", "Myjava )f"},
        // The character before the span goes whole, even when it takes several bytes.
        {"ab\xc3\xa9<span><b>int</b> f()&#160;</span>", "ab int f() "},
        // A type whose bold tags lie on different lines is no type; the name still counts.
        {"<span><b>in\nt</b> f()&#160;</span>", " f() "},
        // No-break spaces are white space for the stripping.
        {"<span><b>\xc2\xa0int\xc2\xa0</b> f()&#160;</span>", " int f() "},
    };
    for (const auto& [text, cleaned] : cases)
        EXPECT_EQ(RootScanner::remove_html_label(text), cleaned) << text;
    // A span is accepted only with a trailing &#160; and, as the next call shows, with a bold
    // type; lacking either throws ValueError.
    EXPECT_THROW(RootScanner::remove_html_label("<span><b>int</b> f()</span>"),
                 runtime::ValueError);
    EXPECT_THROW(RootScanner::remove_html_label("<span>int f()&#160;</span>"), runtime::ValueError);
}

}  // namespace
}  // namespace vorn::root_scanner
