/*
 * Tests OrderedMap: order of first insertion, reassignment in place, try_emplace that never
 * overwrites, references that survive growth, and copies that change independently. It also tests
 * FieldMap: set order, and replace_all accepting only an object and leaving the fields untouched
 * when it throws TypeError.
 */
#include <gtest/gtest.h>

#include <string>

#include "vorn/runtime/errors.hpp"
#include "vorn/runtime/field_map.hpp"
#include "vorn/runtime/ordered_map.hpp"

namespace vorn::runtime {
namespace {

TEST(OrderedMap, KeepsFirstInsertionOrderAndStableReferences) {
    OrderedMap<int> map;
    int& first = map.insert_or_assign("b", 1);
    for (int i = 0; i < 1000; ++i) map.try_emplace("k" + std::to_string(i), i);
    map.insert_or_assign("b", 2);
    EXPECT_EQ(map.try_emplace("a", 9), 9);
    // try_emplace on an existing key returns the stored 9 and ignores 10.
    EXPECT_EQ(map.try_emplace("a", 10), 9);
    EXPECT_EQ(first, 2);  // still the stored value after the map grew
    EXPECT_EQ(map.begin()->first, "b");
    EXPECT_EQ(map.size(), 1002u);
    EXPECT_THROW(map.at("missing"), KeyError);

    // Changing the copy leaves the original's value untouched.
    OrderedMap<int> copy = map;
    copy.insert_or_assign("k5", 50);
    EXPECT_EQ(copy.at("k5"), 50);
    EXPECT_EQ(map.at("k5"), 5);
    EXPECT_EQ(copy.find("nothing"), nullptr);
}

TEST(FieldMap, NewFieldsFollowAndOnlyObjectsReplaceTheSet) {
    FieldMap fields;
    fields.set("b", 1);
    fields.set("a", 2);
    fields.set("b", 3);
    EXPECT_EQ(dumps(fields.json()), R"({"b": 3, "a": 2})");
    EXPECT_THROW(fields.replace_all(Json::array()), TypeError);
    EXPECT_EQ(dumps(fields.json()), R"({"b": 3, "a": 2})");
    fields.replace_all(Json{{"z", nullptr}});
    EXPECT_FALSE(fields.has("b"));
    EXPECT_THROW(fields.get("b"), KeyError);
    EXPECT_TRUE(fields.get("z").is_null());
}

}  // namespace
}  // namespace vorn::runtime
