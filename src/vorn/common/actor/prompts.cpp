/*
 * Asks the operator yes/no questions on standard input unless the stage options answer them first.
 * ask reads a single line and matches it exactly against two fixed lists of accepted answers.
 */
#include "vorn/common/actor/prompts.hpp"

#include <array>
#include <string>

#include "vorn/common/actor/constants.hpp"
#include "vorn/logger/logger.hpp"
#include "vorn/runtime/line_input.hpp"

namespace vorn::actor {

namespace {

constexpr std::array<std::string_view, 3> kYes{"y", "Y", "yes"};
constexpr std::array<std::string_view, 3> kNo{"n", "N", "no"};

// This is an exact comparison, so " yes" or "YES" matches neither list.
bool is_one_of(std::string_view answer, const std::array<std::string_view, 3>& accepted) {
    for (std::string_view text : accepted) {
        if (answer == text) return true;
    }
    return false;
}

bool ask(std::string_view question, std::string_view refusal) {
    const std::string answer = raw_input(question);
    if (is_one_of(answer, kYes)) return true;
    if (is_one_of(answer, kNo)) {
        logger::log().info(refusal);
    } else {
        logger::log().info("illegal input, exit");
    }
    // A no and an illegal answer both give false; only the logged line differs.
    return false;
}

}  // namespace

std::string raw_input(std::string_view prompt) {
    return runtime::input(prompt);
}

bool ask_for_continue(const StageOptions& args, std::string_view input_msg,
                      std::string_view output_msg) {
    // With args.yes the question is not shown and nothing is read.
    if (args.yes) return true;
    return ask(input_msg, output_msg);
}

bool ask_for_reboot(const StageOptions& args) {
    // noreboot is checked before yes, so when both are set the answer is false without asking.
    if (args.noreboot) return false;
    if (args.yes) return true;
    return ask(COMMON_REBOOT_CONFIRMED, COMMON_REBOOT_DENIED);
}

}  // namespace vorn::actor
