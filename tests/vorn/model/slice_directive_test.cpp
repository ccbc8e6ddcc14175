#include "vorn/model/slice_directive.hpp"

#include <gtest/gtest.h>

namespace vorn::slice_directive {
namespace {

TEST(SliceDirective, NamesInOrder) {
    EXPECT_EQ(SliceDirective::part_command,
              (std::vector<std::string>{"clearpart", "part", "volgroup", "logvol"}));
    EXPECT_EQ(SliceDirective::part_type, (std::vector<std::string>{"ext3", "ext4"}));
}

}  // namespace
}  // namespace vorn::slice_directive
