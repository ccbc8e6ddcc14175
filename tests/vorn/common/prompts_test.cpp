/*
 * Tests ask_for_continue and ask_for_reboot by swapping the process's standard input and output
 * for a pipe and a temporary file through Terminal. Each test then checks the returned answer, the
 * exact prompt text written, the log records and how much input was read. A parametrized table
 * drives the continue prompt with typed lines that must match exactly, including case and blanks.
 * Other tests cover options that skip the prompt, a refusal text holding percent signs, the reboot
 * question and end of input.
 */
#include "vorn/common/actor/prompts.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "testkit/testkit.hpp"
#include "vorn/common/actor/constants.hpp"
#include "vorn/runtime/line_input.hpp"
#include "vorn/runtime/text.hpp"

namespace vorn::actor {
namespace {

using logger::Level;
using testing::ElementsAre;
using testing::IsEmpty;

// Feeds standard input from a pipe holding `answers` (closed after them) and collects what
// is written to standard output, for the life of the object.
class Terminal {
  public:
    // All answers go into the pipe and its write end is closed before anything reads, so a reader
    // sees them followed by end of file; nothing drains the pipe during the write, so answers must
    // fit in its buffer.
    explicit Terminal(const std::string& answers) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        EXPECT_EQ(::write(fds[1], answers.data(), answers.size()),
                  static_cast<ssize_t>(answers.size()));
        ::close(fds[1]);
        // The real descriptors are duplicated before dup2 replaces them so restore can put them
        // back; closing fds[0] afterwards leaves descriptor 0 as the only reference to the pipe's
        // read end.
        saved_in_ = ::dup(STDIN_FILENO);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
        // Flushing first keeps text buffered before the swap out of the capture file.
        std::fflush(stdout);
        saved_out_ = ::dup(STDOUT_FILENO);
        // dir_ is a member and so is built before this body runs; the fresh temporary folder means
        // the file is new even without O_TRUNC.
        const int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::close(out);
    }
    ~Terminal() { restore(); }

    // Everything written to standard output so far.
    std::string written() {
        std::cout.flush();
        std::fflush(stdout);
        return testkit::read_file(dir_ / "stdout");
    }

  private:
    // Both the C++ and C streams are flushed before the descriptors go back, so buffered prompt
    // text lands in the capture file rather than the real terminal.
    void restore() {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(saved_in_, STDIN_FILENO);
        ::dup2(saved_out_, STDOUT_FILENO);
        ::close(saved_in_);
        ::close(saved_out_);
    }

    testkit::TempDir dir_;
    // Stays -1 until the constructor saves the real descriptors.
    int saved_in_ = -1;
    int saved_out_ = -1;
};

struct AnswerCase {
    const char* line;
    bool expected;
    const char* info;  // the info record, "" for none
};

// Used by gtest when naming a case; repr makes blanks and a trailing carriage return visible.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << runtime::repr(c.line);
}

class ContinueAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ContinueAnswers, AreTakenExactlyAsTyped) {
    testkit::LogCapture logs;
    // The extra "next" line lets the last check prove that the prompt read one line only.
    Terminal terminal(std::string(GetParam().line) + "\nnext\n");
    EXPECT_EQ(ask_for_continue({}, COMMON_REMOVE_PKGS_CONFIRMED, COMMON_REMOVE_PKGS_DENIED),
              GetParam().expected);
    EXPECT_EQ(terminal.written(), COMMON_REMOVE_PKGS_CONFIRMED);  // asked once, no line end
    // An empty info string, whose first character is the terminator, means the case expects no log
    // record at all.
    if (*GetParam().info) {
        EXPECT_THAT(logs.at(Level::INFO), ElementsAre(GetParam().info));
    } else {
        EXPECT_THAT(logs.messages(), IsEmpty());
    }
    EXPECT_EQ(runtime::input(""), "next");  // the answer line alone was consumed
}

// "y", "Y" and "yes" confirm; "n", "N" and "no" refuse with an abort record; every other spelling,
// the empty line, a leading blank and a trailing carriage return are illegal input and also return
// false.
INSTANTIATE_TEST_SUITE_P(Table, ContinueAnswers,
                         testing::Values(AnswerCase{"y", true, ""}, AnswerCase{"Y", true, ""},
                                         AnswerCase{"yes", true, ""},
                                         AnswerCase{"n", false, "Answer no, transaction aborted."},
                                         AnswerCase{"N", false, "Answer no, transaction aborted."},
                                         AnswerCase{"no", false, "Answer no, transaction aborted."},
                                         AnswerCase{"YES", false, "illegal input, exit"},
                                         AnswerCase{"Yes", false, "illegal input, exit"},
                                         AnswerCase{"No", false, "illegal input, exit"},
                                         AnswerCase{"", false, "illegal input, exit"},
                                         AnswerCase{" y", false, "illegal input, exit"},
                                         AnswerCase{"y\r", false, "illegal input, exit"}));

TEST(Prompts, RefusalTextIsNotAFormat) {
    testkit::LogCapture logs;
    Terminal terminal("n\n");
    // The refusal text holds percent signs and "%s", and must appear in the log unchanged.
    EXPECT_FALSE(ask_for_continue({}, "go? ", "100% sure %s"));
    EXPECT_THAT(logs.at(Level::INFO), ElementsAre("100% sure %s"));
}

TEST(Prompts, OptionsSettleTheAnswerWithoutAsking) {
    testkit::LogCapture logs;
    // Any read would hit end of input and throw, so these calls prove the options decide without
    // reading; noreboot wins even when yes is also set.
    Terminal terminal("");  // standard input already at its end
    EXPECT_TRUE(ask_for_continue({.yes = true}, COMMON_SWAP_CONFIRMED, COMMON_SWAP_NO));
    EXPECT_TRUE(ask_for_reboot({.yes = true}));
    EXPECT_FALSE(ask_for_reboot({.noreboot = true}));
    EXPECT_FALSE(ask_for_reboot({.yes = true, .noreboot = true}));
    EXPECT_EQ(terminal.written(), "");
    EXPECT_THAT(logs.messages(), IsEmpty());
}

TEST(Prompts, RebootQuestion) {
    testkit::LogCapture logs;
    // The two answers are read by two calls from the same pipe, and the prompt is printed each
    // time.
    Terminal terminal("no\nyes\n");
    EXPECT_FALSE(ask_for_reboot({}));
    EXPECT_TRUE(ask_for_reboot({}));
    EXPECT_EQ(terminal.written(), std::string(COMMON_REBOOT_CONFIRMED) + COMMON_REBOOT_CONFIRMED);
    EXPECT_THAT(logs.at(Level::INFO),
                ElementsAre("Reboot operation aborted. You need to reboot as soon as possbile."));
}

TEST(Prompts, EndOfInputReachesTheCaller) {
    testkit::LogCapture logs;
    Terminal terminal("");
    // End of input is passed on as EOFError rather than taken as a refusal, and no record is
    // logged.
    EXPECT_THROW(ask_for_reboot({}), runtime::EOFError);
    EXPECT_THROW(ask_for_continue({}, "q? ", "no"), runtime::EOFError);
    EXPECT_THAT(logs.messages(), IsEmpty());
}

}  // namespace
}  // namespace vorn::actor
