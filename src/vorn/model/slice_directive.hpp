#pragma once
// The partitioning directives and file-system types the system supports.
#include <string>
#include <vector>

namespace vorn::slice_directive {

struct SliceDirective {
    static const std::vector<std::string> part_command;
    static const std::vector<std::string> part_type;
};

}  // namespace vorn::slice_directive
