#include "vorn/runtime/address_mask.hpp"

namespace vorn::runtime {

std::string mask_address(const std::string& text) {
    std::string masked = text;
    std::size_t search_from = 0;
    for (;;) {
        const std::size_t scheme_end = masked.find("://", search_from);
        if (scheme_end == std::string::npos) return masked;
        const std::size_t authority = scheme_end + 3;
        const std::size_t authority_end = masked.find_first_of("/?# ", authority);
        const std::size_t limit =
            authority_end == std::string::npos ? masked.size() : authority_end;
        const std::size_t at = masked.rfind('@', limit == 0 ? 0 : limit - 1);
        if (at != std::string::npos && at >= authority) {
            const std::size_t colon = masked.find(':', authority);
            if (colon != std::string::npos && colon < at) {
                masked.replace(colon + 1, at - colon - 1, "******");
            }
        }
        search_from = authority;
    }
}

}  // namespace vorn::runtime
