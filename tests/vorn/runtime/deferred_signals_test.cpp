#include "vorn/runtime/deferred_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vorn::runtime {
namespace {

using namespace std::chrono_literals;

struct Stop : std::runtime_error {
    Stop() : std::runtime_error("stop") {}
};

TEST(DeferredSignals, CallbackRunsAtTheNextWaitNotInSignalContext) {
    std::vector<int> seen;
    install_deferred_handler(SIGUSR1, [&](int signum, void*) {
        seen.push_back(signum);
        ::raise(SIGUSR1);            // recorded again, but never dispatched inside the callback
        dispatch_pending_signals();  // does not nest
        throw Stop();
    });
    ::raise(SIGUSR1);
    EXPECT_TRUE(signal_pending());
    EXPECT_TRUE(seen.empty());
    EXPECT_THROW(sleep_seconds(30), Stop);
    EXPECT_EQ(seen, std::vector<int>{SIGUSR1});
    EXPECT_THROW(dispatch_pending_signals(), Stop);  // the one recorded during the callback
    EXPECT_EQ(seen.size(), 2u);
    restore_default_handler(SIGUSR1);
}

TEST(DeferredSignals, SignalDuringAWaitEndsItAtOnce) {
    install_deferred_handler(SIGUSR2, [](int, void*) { throw Stop(); });
    std::thread sender([] {
        std::this_thread::sleep_for(200ms);
        ::kill(::getpid(), SIGUSR2);  // any thread may take it: the wait still wakes
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(sleep_seconds(30), Stop);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    sender.join();
    restore_default_handler(SIGUSR2);
}

TEST(DeferredSignals, PlainPauseRunsItsFullTime) {
    const auto start = std::chrono::steady_clock::now();
    sleep_seconds(0.2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
}

}  // namespace
}  // namespace vorn::runtime
