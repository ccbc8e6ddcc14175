#include "vorn/runtime/run_step.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace vorn::runtime {
namespace {

// What leaves the outer step when `inner` runs inside it: the steps an OutOfMemory names,
// or the text of any other error.
std::string outcome(const std::function<void()>& inner) {
    try {
        in_step("outer", inner);
    } catch (const OutOfMemory& failure) {
        return "out of memory in " + failure.steps();
    } catch (const std::exception& error) {
        return std::string("passed unchanged: ") + error.what();
    }
    return "nothing";
}

TEST(RunStep, AnAllocationFailureNamesTheStepsItStruckIn) {
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"out of memory in outer", [] { throw std::bad_alloc(); }},
        {"out of memory in outer > inner",
         [] { in_step("inner", [] { throw std::bad_alloc(); }); }},
        {"out of memory in outer > inner > innermost",
         [] { in_step("inner", [] { in_step("innermost", [] { throw std::bad_alloc(); }); }); }},
        // A failure that a step caught and got over is not the one that ends the run.
        {"out of memory in outer > second",
         [] {
             try {
                 in_step("first", [] { throw std::bad_alloc(); });
             } catch (const std::bad_alloc&) {
             }
             in_step("second", [] { throw std::bad_alloc(); });
         }},
        {"out of memory in outer",
         [] {
             try {
                 in_step("first", [] { throw std::bad_alloc(); });
             } catch (const std::bad_alloc&) {
             }
             throw std::bad_alloc();
         }},
        {"passed unchanged: no file",
         [] { in_step("inner", [] { throw std::runtime_error("no file"); }); }},
        {"nothing", [] { in_step("inner", [] {}); }},
    };
    for (const auto& [expected, inner] : cases) EXPECT_EQ(outcome(inner), expected);
}

TEST(RunStep, AStepGivesBackWhatItsWorkGives) {
    EXPECT_EQ(in_step("count", [] { return 42; }), 42);
    int value = 0;
    int& same = in_step("refer", [&]() -> int& { return value; });
    EXPECT_EQ(&same, &value);
    // An OutOfMemory is still an allocation failure to those that catch one.
    EXPECT_THROW(in_step("outer", [] { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace vorn::runtime
