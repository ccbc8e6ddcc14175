/*
 * Makes and recognises UUID text through libuuid.
 */
#include "vorn/runtime/uuid.hpp"

#include <uuid/uuid.h>

namespace vorn::runtime {
std::string uuid1() {
    uuid_t id;
    uuid_generate_time(id);
    // 36 characters plus the terminating NUL that uuid_unparse_lower writes.
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

bool is_uuid_text(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // Upper-case hex is accepted too, though uuid1 yields only lower case.
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hyphen_place ? c != '-' : !hex) return false;
    }
    return true;
}

}  // namespace vorn::runtime
