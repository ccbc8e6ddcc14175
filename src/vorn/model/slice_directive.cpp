#include "vorn/model/slice_directive.hpp"

namespace vorn::slice_directive {

const std::vector<std::string> SliceDirective::part_command = {"clearpart", "part", "volgroup",
                                                               "logvol"};
const std::vector<std::string> SliceDirective::part_type = {"ext3", "ext4"};

}  // namespace vorn::slice_directive
