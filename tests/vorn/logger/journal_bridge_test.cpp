#include "vorn/logger/journal_bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/testkit.hpp"

namespace vorn::journal_bridge {
namespace {

TEST(JournalBridge, PrefixesMessagesBeforeSubstitution) {
    testkit::LogCapture logs;
    JournalBridge text_prefix(logger::log(), "backup");
    text_prefix.info("copied %s files", 3);
    JournalBridge number_prefix(logger::log(), 42);
    number_prefix.error("failed");
    EXPECT_THAT(logs.messages(), testing::ElementsAre("[backup]: copied 3 files", "[42]: failed"));
    EXPECT_TRUE(text_prefix.extra().empty());
    const auto [msg, kwargs] = text_prefix.process("m", {{"k", "v"}});
    EXPECT_EQ(msg, "[backup]: m");
    EXPECT_EQ(kwargs.at("k"), "v");
}

}  // namespace
}  // namespace vorn::journal_bridge
