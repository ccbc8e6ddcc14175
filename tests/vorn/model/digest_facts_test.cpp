#include "vorn/model/digest_facts.hpp"

#include <gtest/gtest.h>

namespace vorn::digest_facts {
namespace {

TEST(Report, DefaultsAndStoredValues) {
    const Report empty;
    EXPECT_TRUE(empty.title.is_null());
    EXPECT_TRUE(empty.summary.is_null());
    EXPECT_TRUE(empty.result.is_null());
    EXPECT_EQ(empty.level, 0);
    const Report full("t", "s", 7, 2);
    EXPECT_EQ(full.title, "t");
    EXPECT_EQ(full.result, 7);
    EXPECT_EQ(full.level, 2);
}

TEST(NormalReport, OwnsANewListUnlessGivenOne) {
    NormalReport first;
    NormalReport second;
    EXPECT_FALSE(first.report_file);
    EXPECT_FALSE(first.lable);
    first.reports->emplace_back("only in first");
    EXPECT_EQ(first.reports->size(), 1u);
    EXPECT_TRUE(second.reports->empty());

    auto mine = std::make_shared<ReportList>();
    NormalReport shared(mine, "/var/log/vorn-upgrade.txt", "upgrade");
    shared.reports->emplace_back("seen by the caller");
    EXPECT_EQ(mine->size(), 1u);
    EXPECT_EQ(shared.report_file, "/var/log/vorn-upgrade.txt");
    EXPECT_EQ(shared.lable, "upgrade");
}

}  // namespace
}  // namespace vorn::digest_facts
