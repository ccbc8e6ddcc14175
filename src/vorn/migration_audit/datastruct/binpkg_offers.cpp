/*
 * Builds the default version triple: an object whose "epoch", "version" and "release" keys each
 * start as an empty list.
 */
#include "vorn/migration_audit/datastruct/binpkg_offers.hpp"

namespace vorn::binpkg_offers {

Json BinpkgOffers::empty_version() {
    Json version = Json::object();
    version["epoch"] = Json::array();
    version["version"] = Json::array();
    version["release"] = Json::array();
    return version;
}

}  // namespace vorn::binpkg_offers
