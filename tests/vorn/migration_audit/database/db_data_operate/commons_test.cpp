/*
 * Tests three helpers. decorate_software turns a software string into a package file name, and
 * get_max_count_element picks the most frequent value. remove_html_label turns HTML-marked or
 * bytecode-style signatures into plain Java-style text. It throws ValueError on an unclosed span;
 * remove_html_label_or_warn instead returns an empty optional and logs one warning that quotes the
 * input.
 */
#include "vorn/migration_audit/database/db_data_operate/commons.hpp"

#include <gtest/gtest.h>

#include "testkit/testkit.hpp"
#include "vorn/runtime/errors.hpp"

namespace vorn::commons {
namespace {

TEST(CommonsTest, DecorateSoftwareGivesAPackageFileName) {
    // Trimming covers Unicode white space, and ".rpm" is added unless the trimmed text already
    // ends in lower-case ".rpm", so "foo.RPM" still gets it. Absent, empty or blank input gives an
    // empty string.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"bash-5.1.8-6.el9.x86_64", "bash-5.1.8-6.el9.x86_64.rpm"},
        {" foo.rpm ", "foo.rpm"},
        {"foo.RPM", "foo.RPM.rpm"},
        {"\u00a0\tbar\u3000", "bar.rpm"},  // Unicode white space is stripped too
        {"", ""},
        {std::nullopt, ""},
        {"   ", ""},
        {"\u2003", ""},
    };
    for (const auto& [software, expected] : cases) {
        EXPECT_EQ(decorate_software(software), expected) << software.value_or("<absent>");
    }
}

TEST(CommonsTest, MaxCountElementIsTheFirstToReachTheHighestCount) {
    // A tie goes to the value that reaches the top count first: in {1,2,2,1,1,2} both reach three,
    // but 1 does so at the fifth element and 2 only at the sixth.
    const std::vector<std::pair<std::vector<std::int64_t>, std::int64_t>> cases = {
        {{7, 3, 3, 7}, 3}, {{2, 8, 8, 2, 2}, 2}, {{5, 9}, 5}, {{4}, 4}, {{1, 2, 2, 1, 1, 2}, 1}};
    for (const auto& [list, expected] : cases) EXPECT_EQ(get_max_count_element(list), expected);
    // An empty list has no element to return and throws std::out_of_range.
    EXPECT_THROW(get_max_count_element({}), std::out_of_range);
}

TEST(CommonsTest, RemoveHtmlLabelGivesPlainSignatures) {
    // The cases show tag pairs removed and "&#160;" turned into a blank. In bytecode-style text,
    // the "L" before a type, the ";" and ":" separators and the letter after ")" are dropped. A
    // lone "</b>" is kept as it stands.
    const std::vector<std::pair<std::string, std::string>> cases = {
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
        {"/x a_/b a$/c a)/d a//e", "/x a_/b a$/c a)/d a./e"},  // only a "/" right after a letter
        // "<b>" and "</b>" on different lines: no type, the name still follows the first "</b>".
        {"<span><b>\n</b> f()&#160;</span>", " f() "},
        // The character before "<span" goes with it, whatever its width.
        {"ab\u00e9<span><b>int</b> f()&#160;</span>", "ab int f() "},
        {"\u00e9<span><b>int</b> f()&#160;</span>", " int f() "},
        // Blanks only between the name's marks become one blank.
        {"<span><b>int</b>   &#160;</span>", " int  "},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(remove_html_label(content), expected) << content;
}

TEST(CommonsTest, UnclosedSpanFailsAndTheWarningFormSkipsIt) {
    // Each input lacks one part of the span form: the "&#160;" before "</span>", the "<b>" pair,
    // or the closing "</span>".
    for (const std::string content : {"<span><b>int</b> f()</span>", "<span>int f()&#160;</span>",
                                      "<span><b>int</b> f()&#160;"}) {
        EXPECT_THROW(remove_html_label(content), runtime::ValueError) << content;
        testkit::LogCapture log;
        EXPECT_FALSE(remove_html_label_or_warn(content).has_value());
        ASSERT_EQ(log.at(logger::Level::WARNING).size(), 1u);
        EXPECT_NE(log.at(logger::Level::WARNING)[0].find(content), std::string::npos);
    }
    // Text without a span still has its tags removed by the warning form.
    EXPECT_EQ(remove_html_label_or_warn("<b>x</b>"), "x");
}

}  // namespace
}  // namespace vorn::commons
