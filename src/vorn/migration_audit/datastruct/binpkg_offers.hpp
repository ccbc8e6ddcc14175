#pragma once
// One provide of an installed package with its version, kept in memory while the
// installed-package collection resolves versioned requires; it is never saved.
#include <string>

#include "vorn/runtime/json_text.hpp"

namespace vorn::binpkg_offers {

using runtime::Json;

struct BinpkgOffers {
    // Identifier of the installed package that has the provide.
    std::string rpm_name;
    // The provided version triple: "epoch", "version" and "release", each a list of
    // version parts as text. Its users set it, or its entries, directly.
    Json version = empty_version();

    static Json empty_version();
};

}  // namespace vorn::binpkg_offers
