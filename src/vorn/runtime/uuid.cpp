#include "vorn/runtime/uuid.hpp"

#include <uuid/uuid.h>

namespace vorn::runtime {
std::string uuid1() {
    uuid_t id;
    uuid_generate_time(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}
}  // namespace vorn::runtime
