/*
 * Checks that printed_form writes Json as Python literals: None, True and False, single-quoted
 * strings, double quotes for a string holding an apostrophe, and members in insertion order.
 */
#include "vorn/runtime/printed_form.hpp"

#include <gtest/gtest.h>

namespace vorn::runtime {
namespace {

TEST(PrintedForm, ShowsListsAndMapsAsLiterals) {
    EXPECT_EQ(printed_form(Json::array()), "[]");
    EXPECT_EQ(printed_form(Json::object()), "{}");
    EXPECT_EQ(printed_form(Json(nullptr)), "None");
    const Json record = {
        {"name", "A"}, {"result", false}, {"count", 3}, {"ratio", 0.5}, {"tags", {"x", "it's"}}};
    EXPECT_EQ(printed_form(Json::array({record, true})),
              "[{'name': 'A', 'result': False, 'count': 3, 'ratio': 0.5, 'tags': ['x', \"it's\"]}, "
              "True]");
}

}  // namespace
}  // namespace vorn::runtime
