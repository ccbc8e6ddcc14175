#include "vorn/migration_audit/datastruct/binpkg_offers.hpp"

#include <gtest/gtest.h>

namespace vorn::binpkg_offers {
namespace {

TEST(BinpkgOffers, StartsWithEmptyNameAndThreeEmptyVersionLists) {
    BinpkgOffers offer;
    EXPECT_EQ(offer.rpm_name, "");
    EXPECT_EQ(runtime::dumps(offer.version), R"({"epoch": [], "version": [], "release": []})");

    // Each provide gets its own triple: filling one leaves a fresh one empty.
    offer.version["version"].push_back("2");
    EXPECT_TRUE(BinpkgOffers{}.version["version"].empty());
}

}  // namespace
}  // namespace vorn::binpkg_offers
